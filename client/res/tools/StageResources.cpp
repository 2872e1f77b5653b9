// Build step of the client's resource bundle: gathers the layouts and the
// pictures into one folder and writes the GResource manifest for it.
//
//   lumora_res_stage --table pictures.txt --layouts DIR --art DIR [--art2x DIR] [--lang L]... --out DIR
//
// A picture comes from the art folder when the art pipeline made it, else a
// plain stand-in of the listed size is drawn (PNG with cairo, GIF by hand).
// A PNG the art pipeline also drew at twice its size (--art2x) goes in as
// "PNG@2x/<id>" beside it, for windows drawn at scale 2. A PNG drawn with its
// texts in language L (art folder's L/ subfolder, --lang L) goes in as
// "PNG@L/<id>" (and "PNG@L@2x/<id>"), for a program running in that language.
// Files are rewritten only when their bytes change, and "stamp" is touched
// only then, so the bundle is compiled again only when something changed.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Picture {
  int id = 0;
  std::string type;  // "png" or "gif"
  int width = 0;
  int height = 0;
  int cells = 1;
};

bool ReadFile(const fs::path& path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  *bytes = s.str();
  return true;
}

// Writes when the content differs; returns whether it wrote.
bool WriteIfChanged(const fs::path& path, const std::string& bytes) {
  std::string old;
  if (ReadFile(path, &old) && old == bytes) return false;
  fs::path tmp = path;
  tmp += ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      std::cerr << "cannot write " << tmp << "\n";
      std::exit(1);
    }
  }
  fs::rename(tmp, path);
  return true;
}

std::vector<Picture> ReadTable(const fs::path& path) {
  std::ifstream in(path);
  if (!in) {
    std::cerr << "cannot read " << path << "\n";
    std::exit(1);
  }
  std::vector<Picture> table;
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    Picture p;
    if (!(fields >> p.id >> p.type >> p.width >> p.height >> p.cells) || p.width <= 0 || p.height <= 0 ||
        p.cells <= 0 || (p.type != "png" && p.type != "gif")) {
      std::cerr << path << ":" << lineNo << ": bad picture line\n";
      std::exit(1);
    }
    table.push_back(p);
  }
  return table;
}

struct Rgb {
  double r, g, b, a;
};

// A tone per picture so that stand-ins can be told apart on screen.
Rgb BaseColour(int id) {
  switch (id) {
    case 176: return {0.86, 0.16, 0.16, 1};  // the ten colour swatches
    case 177: return {0.98, 0.55, 0.10, 1};
    case 178: return {0.98, 0.85, 0.15, 1};
    case 179: return {0.20, 0.70, 0.25, 1};
    case 180: return {0.15, 0.45, 0.90, 1};
    case 181: return {0.55, 0.25, 0.80, 1};
    case 182: return {0.98, 0.55, 0.75, 1};
    case 183: return {0.50, 0.32, 0.18, 1};
    case 192: return {0.08, 0.08, 0.08, 1};
    case 193: return {1.00, 1.00, 1.00, 1};
    case 133: return {0.91, 0.92, 0.93, 1};  // picture not loaded yet
    case 149:
    case 131:
    case 211: return {0.98, 0.98, 0.98, 1};
    case 153: return {0.0, 0.0, 0.0, 0.5};  // hover strip
    case 154:
    case 198: return {0.92, 0.92, 0.92, 1};
    case 155: return {0.75, 0.77, 0.80, 1};
    case 156:
    case 199: return {0.55, 0.58, 0.62, 1};
    case 142:
    case 195:
    case 196: return {0.20, 0.20, 0.20, 0.85};
    case 151:
    case 152:
    case 197: return {1, 1, 1, 1};
    case 216: return {0.0, 0.59, 0.89, 1};
    default: break;
  }
  // A calm blue-grey family for everything else.
  double t = (id % 7) / 7.0;
  return {0.35 + 0.2 * t, 0.55 + 0.1 * t, 0.75 - 0.1 * t, 1};
}

void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  r = std::min(r, std::min(w, h) / 2);
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

// A small mark on the window buttons, so a screenshot shows which is which.
void DrawGlyph(cairo_t* cr, int id, double x, double y, double w, double h) {
  cairo_set_source_rgba(cr, 1, 1, 1, 0.95);
  cairo_set_line_width(cr, 2);
  double cx = x + w / 2, cy = y + h / 2, s = std::min(w, h) / 4;
  switch (id) {
    case 137:
    case 159:
    case 213:  // close
      cairo_move_to(cr, cx - s, cy - s);
      cairo_line_to(cr, cx + s, cy + s);
      cairo_move_to(cr, cx + s, cy - s);
      cairo_line_to(cr, cx - s, cy + s);
      break;
    case 138:  // minimise
      cairo_move_to(cr, cx - s, cy + s / 2);
      cairo_line_to(cr, cx + s, cy + s / 2);
      break;
    case 139:  // settings
      for (int i = -1; i <= 1; ++i) {
        cairo_move_to(cr, cx - s, cy + i * s * 0.7);
        cairo_line_to(cr, cx + s, cy + i * s * 0.7);
      }
      break;
    case 171:  // search: a lens
      cairo_arc(cr, cx - s / 4, cy - s / 4, s * 0.8, 0, 2 * M_PI);
      cairo_move_to(cr, cx + s * 0.35, cy + s * 0.35);
      cairo_line_to(cr, cx + s, cy + s);
      break;
    default: return;
  }
  cairo_stroke(cr);
}

std::string DrawPng(const Picture& p) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, p.width, p.height);
  cairo_t* cr = cairo_create(surface);
  Rgb c = BaseColour(p.id);
  double cellW = static_cast<double>(p.width) / p.cells;
  // States side by side: normal, hot, pushed (or selected), disabled.
  static const double kShade[] = {1.0, 1.15, 0.85, 0.6, 1.0, 1.0};
  for (int i = 0; i < p.cells; ++i) {
    double k = kShade[i % 6];
    double x = i * cellW;
    if (p.id == 190) {  // underline only
      cairo_set_source_rgba(cr, 0.0, 0.59, 0.89, 1);
      cairo_rectangle(cr, x + 4, p.height - 3, cellW - 8, 3);
      cairo_fill(cr);
      continue;
    }
    if ((p.id == 140 || p.id == 141) && i == 0) continue;  // tab options are bare until hot
    cairo_set_source_rgba(cr, std::min(1.0, c.r * k), std::min(1.0, c.g * k), std::min(1.0, c.b * k), c.a);
    bool small = p.width <= 16 && p.height <= 16;
    if (p.cells > 1 || small) {
      RoundedRect(cr, x + 0.5, 0.5, cellW - 1, p.height - 1, small ? 3 : 4);
      cairo_fill_preserve(cr);
      cairo_set_source_rgba(cr, 0, 0, 0, 0.18);
      cairo_set_line_width(cr, 1);
      cairo_stroke(cr);
    } else {
      cairo_rectangle(cr, 0, 0, p.width, p.height);
      cairo_fill(cr);
    }
    if (p.id == 152 && i == 2) {  // the kept look: a filled mark
      cairo_set_source_rgba(cr, 0.95, 0.25, 0.3, 1);
      cairo_arc(cr, x + cellW / 2, p.height / 2.0, std::min(cellW, 1.0 * p.height) / 3, 0, 2 * M_PI);
      cairo_fill(cr);
    }
    DrawGlyph(cr, p.id, x, 0, cellW, p.height);
  }
  cairo_destroy(cr);
  std::string png;
  cairo_surface_write_to_png_stream(
      surface,
      [](void* closure, const unsigned char* data, unsigned int length) {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
      },
      &png);
  cairo_surface_destroy(surface);
  return png;
}

// An animated GIF of solid frames: 4-colour palette, 3-bit LZW codes with a
// clear code after every two pixels, so the code width never grows.
std::string DrawGif(const Picture& p) {
  std::string g = "GIF89a";
  auto u16 = [&g](int v) {
    g.push_back(static_cast<char>(v & 0xFF));
    g.push_back(static_cast<char>((v >> 8) & 0xFF));
  };
  u16(p.width);
  u16(p.height);
  g.push_back(static_cast<char>(0xF1));  // global table of 4 colours
  g.push_back(0);
  g.push_back(0);
  const unsigned char palette[12] = {0xF5, 0xF5, 0xF5, 0x00, 0x97, 0xE2, 0x7F, 0xC4, 0xEE, 0xC8, 0xC8, 0xC8};
  g.append(reinterpret_cast<const char*>(palette), sizeof palette);
  // Loop for ever.
  g += "\x21\xFF\x0BNETSCAPE2.0\x03\x01";
  u16(0);
  g.push_back(0);
  for (int frame = 0; frame < p.cells; ++frame) {
    g += "\x21\xF9\x04";
    g.push_back(0);
    u16(10);  // 100 ms
    g.push_back(0);
    g.push_back(0);
    g.push_back(',');
    u16(0);
    u16(0);
    u16(p.width);
    u16(p.height);
    g.push_back(0);
    g.push_back(2);  // minimum code size
    // Pixel colour: a band that moves with the frame.
    std::vector<unsigned char> data;
    unsigned bitBuffer = 0;
    int bitCount = 0;
    auto emit = [&](unsigned code) {
      bitBuffer |= code << bitCount;
      bitCount += 3;
      while (bitCount >= 8) {
        data.push_back(static_cast<unsigned char>(bitBuffer & 0xFF));
        bitBuffer >>= 8;
        bitCount -= 8;
      }
    };
    const unsigned kClear = 4, kEnd = 5;
    long pixels = static_cast<long>(p.width) * p.height;
    for (long i = 0; i < pixels; ++i) {
      if (i % 2 == 0) emit(kClear);
      int x = static_cast<int>(i % p.width);
      int band = (x * p.cells / p.width) == frame ? 1 : ((x * p.cells / p.width + 1) % p.cells == frame ? 2 : 0);
      emit(static_cast<unsigned>(band));
    }
    emit(kEnd);
    if (bitCount > 0) data.push_back(static_cast<unsigned char>(bitBuffer & 0xFF));
    for (size_t off = 0; off < data.size(); off += 255) {
      size_t n = std::min<size_t>(255, data.size() - off);
      g.push_back(static_cast<char>(n));
      g.append(reinterpret_cast<const char*>(data.data() + off), n);
    }
    g.push_back(0);
  }
  g.push_back(';');
  return g;
}

}  // namespace

int main(int argc, char** argv) {
  fs::path table, layouts, art, art2x, out;
  std::vector<std::string> languages;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    if (a == "--table") table = argv[i + 1];
    else if (a == "--layouts") layouts = argv[i + 1];
    else if (a == "--art") art = argv[i + 1];
    else if (a == "--art2x") art2x = argv[i + 1];
    else if (a == "--out") out = argv[i + 1];
    else if (a == "--lang") languages.push_back(argv[i + 1]);
  }
  if (table.empty() || layouts.empty() || out.empty()) {
    std::cerr << "usage: lumora_res_stage --table FILE --layouts DIR --art DIR [--art2x DIR] --out DIR\n";
    return 2;
  }
  fs::create_directories(out);
  bool changed = false;
  std::ostringstream manifest;
  manifest << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gresources>\n  <gresource prefix=\"/lumora/client\">\n";

  std::vector<fs::path> layoutFiles;
  for (const auto& e : fs::directory_iterator(layouts)) {
    if (e.path().extension() == ".xml") layoutFiles.push_back(e.path());
  }
  std::sort(layoutFiles.begin(), layoutFiles.end());
  for (const auto& path : layoutFiles) {
    std::string stem = path.stem().string();
    if (stem.empty() || stem.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string bytes;
    if (!ReadFile(path, &bytes)) return 1;
    changed |= WriteIfChanged(out / path.filename(), bytes);
    manifest << "    <file alias=\"XML/" << stem << "\">" << path.filename().string() << "</file>\n";
  }

  int fromArt = 0, standIns = 0;
  for (const Picture& p : ReadTable(table)) {
    std::string name = std::to_string(p.id) + "." + p.type;
    std::string bytes;
    if (!art.empty() && ReadFile(art / name, &bytes) && !bytes.empty()) {
      ++fromArt;
    } else {
      bytes = p.type == "png" ? DrawPng(p) : DrawGif(p);
      ++standIns;
    }
    changed |= WriteIfChanged(out / name, bytes);
    std::string type = p.type == "png" ? "PNG" : "GIF";
    manifest << "    <file alias=\"" << type << "/" << p.id << "\">" << name << "</file>\n";
    std::string twice;
    if (p.type == "png" && !art.empty() && !art2x.empty() && ReadFile(art / name, &bytes) &&
        ReadFile(art2x / name, &twice) && !twice.empty()) {
      const std::string name2x = std::to_string(p.id) + "@2x." + p.type;
      changed |= WriteIfChanged(out / name2x, twice);
      manifest << "    <file alias=\"PNG@2x/" << p.id << "\">" << name2x << "</file>\n";
    }
    if (p.type != "png" || art.empty()) continue;
    for (const std::string& lang : languages) {
      const std::pair<fs::path, std::string> variants[] = {
          {art / lang, "@" + lang}, {art2x.empty() ? fs::path() : art2x / lang, "@" + lang + "@2x"}};
      for (const auto& [dir, suffix] : variants) {
        std::string translated;
        if (dir.empty() || !ReadFile(dir / name, &translated) || translated.empty()) continue;
        const std::string file = std::to_string(p.id) + suffix + "." + p.type;
        changed |= WriteIfChanged(out / file, translated);
        manifest << "    <file alias=\"PNG" << suffix << "/" << p.id << "\">" << file << "</file>\n";
      }
    }
  }
  manifest << "  </gresource>\n</gresources>\n";
  changed |= WriteIfChanged(out / "client.gresource.xml", manifest.str());
  if (changed || !fs::exists(out / "stamp")) {
    std::ofstream(out / "stamp") << fromArt << " from the art pipeline, " << standIns << " stand-ins\n";
  }
  return 0;
}
