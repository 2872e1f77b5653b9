// Checks the rendered pictures against the manifest, and every picture that a
// layout or the code names against the rendered set: it exists, has the
// manifest's size, and a source rectangle picks whole cells of it.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const Rect& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
};

struct Picture {
  std::string set, file;
  int width = 0, height = 0, cells = 1;  // cells 0: the picture is cut into regions
  std::vector<Rect> parts;               // the rectangles a source may select
};

fs::path EnvPath(const char* name) {
  const char* v = std::getenv(name);
  return v ? fs::path(v) : fs::path();
}

fs::path ArtDir() { return EnvPath("LUMORA_ART_DIR"); }
fs::path SourceDir() { return EnvPath("LUMORA_SOURCE_DIR"); }

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The manifest, read independently of the build's reader.
std::vector<Picture> ReadManifest() {
  std::vector<Picture> out;
  std::ifstream in(SourceDir() / "client/res/art/manifest.txt");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    Picture p;
    std::string cells, sources, opt;
    if (!(fields >> p.set) || p.set[0] == '#') continue;
    fields >> p.file >> p.width >> p.height >> cells >> sources;
    std::vector<std::string> regions;
    while (fields >> opt) {
      if (opt.rfind("regions=", 0) == 0) {
        std::istringstream rs(opt.substr(8));
        std::string r;
        while (std::getline(rs, r, '+')) regions.push_back(r);
      }
    }
    p.cells = cells == "-" ? 0 : std::stoi(cells);
    if (p.cells > 0 && p.file.size() > 4 && p.file.substr(p.file.size() - 4) == ".png") {
      int w = p.width / p.cells;
      for (int i = 0; i < p.cells; ++i) p.parts.push_back({i * w, 0, (i + 1) * w, p.height});
    } else if (p.cells > 0) {
      p.parts.push_back({0, 0, p.width, p.height});
    }
    for (const auto& r : regions) {
      int x, y, w, h, n = 1;
      if (std::sscanf(r.c_str(), "%d,%d,%d,%d/%d", &x, &y, &w, &h, &n) < 4) continue;
      for (int i = 0; i < n; ++i) p.parts.push_back({x + i * w / n, y, x + (i + 1) * w / n, y + h});
    }
    out.push_back(p);
  }
  return out;
}

const std::vector<Picture>& Manifest() {
  static const std::vector<Picture> m = ReadManifest();
  return m;
}

const Picture* Find(const std::string& set, const std::string& file) {
  for (const auto& p : Manifest())
    if (p.set == set && p.file == file) return &p;
  return nullptr;
}

// Frames of a GIF, counted by walking its blocks; -1 when the file is damaged.
int GifFrames(const std::string& g) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(g[i]); };
  if (g.size() < 13 || g.compare(0, 3, "GIF") != 0) return -1;
  size_t pos = 13;
  if (byte(10) & 0x80) pos += 3u << ((byte(10) & 7) + 1);
  auto skipBlocks = [&]() {
    while (pos < g.size() && byte(pos) != 0) pos += byte(pos) + 1u;
    ++pos;
  };
  int frames = 0;
  while (pos < g.size()) {
    unsigned char kind = byte(pos++);
    if (kind == 0x3B) return frames;
    if (kind == 0x21) {
      ++pos;
      skipBlocks();
    } else if (kind == 0x2C) {
      if (pos + 9 > g.size()) return -1;
      unsigned char packed = byte(pos + 8);
      pos += 9;
      if (packed & 0x80) pos += 3u << ((packed & 7) + 1);
      ++pos;  // LZW minimum code size
      skipBlocks();
      ++frames;
    } else {
      return -1;
    }
  }
  return -1;  // no trailer
}

// One image string found in a layout or in code.
struct ImageRef {
  std::string where;  // file and what names it
  std::string name;   // res or file value
  std::string restype;
  std::optional<Rect> source;
};

std::optional<Rect> ParseRect(const std::string& v) {
  Rect r;
  if (std::sscanf(v.c_str(), "%d,%d,%d,%d", &r.left, &r.top, &r.right, &r.bottom) != 4) return std::nullopt;
  return r;
}

// Image strings inside a text: res='…' or file='…' with the key='value'
// pairs that follow it.
void ScanImageStrings(const std::string& text, const std::string& where, std::vector<ImageRef>* out) {
  static const std::regex head(R"((res|file)='([^']*)'((\s+[a-z]+='[^']*')*))");
  static const std::regex pair(R"(([a-z]+)='([^']*)')");
  for (std::sregex_iterator it(text.begin(), text.end(), head), end; it != end; ++it) {
    ImageRef ref{where, (*it)[2], "", std::nullopt};
    std::string rest = (*it)[3];
    for (std::sregex_iterator p(rest.begin(), rest.end(), pair); p != end; ++p) {
      if ((*p)[1] == "restype") ref.restype = (*p)[2];
      if ((*p)[1] == "source") ref.source = ParseRect((*p)[2]);
    }
    for (auto& c : ref.restype) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    out->push_back(ref);
  }
}

// Every image named by a layout: image strings in any attribute (also inside
// <Default> values), plain picture names in *image attributes, and gif="N".
// A layout that does not parse is a failure.
std::vector<ImageRef> LayoutRefs(const fs::path& file) {
  std::vector<ImageRef> refs;
  pugi::xml_document doc;
  auto result = doc.load_file(file.c_str());
  EXPECT_TRUE(result) << file << ": " << result.description() << " at offset " << result.offset;
  if (!result) return refs;
  for (auto node : doc.select_nodes("//*")) {
    for (auto attr : node.node().attributes()) {
      std::string name = attr.name(), value = attr.value();
      std::string where = file.filename().string() + " <" + node.node().name() + " " + name + ">";
      size_t before = refs.size();
      ScanImageStrings(value, where, &refs);
      bool imageAttr = name.size() >= 5 && name.compare(name.size() - 5, 5, "image") == 0;
      if (refs.size() == before && imageAttr && !value.empty()) refs.push_back({where, value, "", std::nullopt});
      if (name == "gif" && !value.empty()) refs.push_back({where, value, "gif", std::nullopt});
    }
  }
  return refs;
}

std::vector<fs::path> FilesUnder(const fs::path& dir, const std::set<std::string>& exts) {
  std::vector<fs::path> out;
  if (!fs::is_directory(dir)) return out;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file() && exts.count(e.path().extension().string())) out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

// Checks one reference against the pictures of a set. Client references name
// a resource number; skin references name a file.
void CheckRef(const ImageRef& ref, const std::string& set) {
  std::string file = ref.name;
  if (set == "client") {
    if (!std::regex_match(file, std::regex("[0-9]+"))) {
      ADD_FAILURE() << ref.where << ": '" << file << "' is not a resource number";
      return;
    }
    file += ref.restype == "gif" ? ".gif" : ".png";
    if (!ref.restype.empty() && ref.restype != "png" && ref.restype != "gif")
      ADD_FAILURE() << ref.where << ": restype '" << ref.restype << "' is neither png nor gif";
  } else {
    file = fs::path(file).filename().string();
  }
  const Picture* p = Find(set, file);
  if (!p) {
    ADD_FAILURE() << ref.where << ": names " << set << "/" << file << ", which the manifest does not have";
    return;
  }
  EXPECT_TRUE(fs::exists(ArtDir() / set / file)) << ref.where << ": " << set << "/" << file << " was not rendered";
  if (!ref.source) return;
  const Rect& s = *ref.source;
  bool inside =
      s.left >= 0 && s.top >= 0 && s.right <= p->width && s.bottom <= p->height && s.left < s.right && s.top < s.bottom;
  EXPECT_TRUE(inside) << ref.where << ": source " << s.left << "," << s.top << "," << s.right << "," << s.bottom
                      << " lies outside " << set << "/" << file << " (" << p->width << "x" << p->height << ")";
  bool whole = false;
  for (const auto& part : p->parts) whole = whole || part == s;
  EXPECT_TRUE(whole) << ref.where << ": source " << s.left << "," << s.top << "," << s.right << "," << s.bottom
                     << " is not one whole cell of " << set << "/" << file;
}

}  // namespace

TEST(ArtCheck, EveryPictureOfTheManifestIsRenderedAtItsSize) {
  ASSERT_FALSE(ArtDir().empty()) << "LUMORA_ART_DIR is not set";
  ASSERT_GT(Manifest().size(), 80u);
  for (const auto& p : Manifest()) {
    fs::path file = ArtDir() / p.set / p.file;
    SCOPED_TRACE(file.string());
    ASSERT_TRUE(fs::exists(file));
    if (p.cells > 0 && fs::path(p.file).extension() == ".png") {
      EXPECT_EQ(p.width % p.cells, 0);
    }
    if (fs::path(p.file).extension() == ".svg") {
      EXPECT_NE(ReadAll(file).find("<svg"), std::string::npos);
      continue;
    }
    GError* error = nullptr;
    GdkPixbufAnimation* anim = gdk_pixbuf_animation_new_from_file(file.c_str(), &error);
    ASSERT_NE(anim, nullptr) << (error ? error->message : "");
    EXPECT_EQ(gdk_pixbuf_animation_get_width(anim), p.width);
    EXPECT_EQ(gdk_pixbuf_animation_get_height(anim), p.height);
    if (fs::path(p.file).extension() == ".gif") {
      EXPECT_FALSE(gdk_pixbuf_animation_is_static_image(anim));
      EXPECT_EQ(GifFrames(ReadAll(file)), p.cells);
      EXPECT_GT(p.cells, 1);
    } else {
      EXPECT_TRUE(gdk_pixbuf_animation_is_static_image(anim));
    }
    g_object_unref(anim);
  }
}

TEST(ArtCheck, ClientPictureTableIsComplete) {
  // The pictures the client's layouts and code are built around, the two
  // animations and the window icon.
  const int png[] = {107, 131, 133, 137, 138, 139, 140, 141, 142, 145, 147, 149, 150, 151, 152, 153, 154,
                     155, 156, 159, 161, 162, 163, 164, 165, 166, 167, 168, 169, 170, 171, 173, 174, 175,
                     176, 177, 178, 179, 180, 181, 182, 183, 185, 186, 187, 188, 190, 192, 193, 195, 196,
                     197, 198, 199, 203, 205, 206, 207, 208, 211, 212, 213, 214, 216, 218};
  for (int id : png) EXPECT_NE(Find("client", std::to_string(id) + ".png"), nullptr) << id;
  EXPECT_NE(Find("client", "204.gif"), nullptr);
  EXPECT_NE(Find("client", "209.gif"), nullptr);
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    std::string n = std::to_string(size);
    const Picture* icon = Find("icons", "hicolor/" + n + "x" + n + "/apps/lumora.png");
    ASSERT_NE(icon, nullptr) << size;
    EXPECT_EQ(icon->width, size);
    EXPECT_EQ(icon->height, size);
  }
  EXPECT_NE(Find("icons", "hicolor/scalable/apps/lumora.svg"), nullptr);
  EXPECT_NE(Find("icons", "hicolor/scalable/apps/lumora-symbolic.svg"), nullptr);
}

TEST(ArtCheck, GifFrameCounterReadsBlocks) {
  // A minimal two-frame GIF: header, screen, two 1x1 images, trailer.
  std::string frame = std::string("\x2C\0\0\0\0\x01\0\x01\0\0", 10) + std::string("\x02\x02\x44\x01\0", 5);
  std::string gif = std::string("GIF89a\x01\0\x01\0\0\0\0", 13) + frame + frame + "\x3B";
  EXPECT_EQ(GifFrames(gif), 2);
  EXPECT_EQ(GifFrames(gif.substr(0, gif.size() - 1)), -1);  // no trailer
  EXPECT_EQ(GifFrames("PNG"), -1);
}

// Every layout's and every source file's picture references, per consumer.
// A folder that does not exist yet is skipped; a layout that exists must parse
// and all it names must be there.
struct Consumer {
  const char* set;
  const char* layouts;  // folder of layouts below the source tree
  const char* code;     // folder of code below the source tree
};

void PrintTo(const Consumer& c, std::ostream* os) { *os << c.set; }

class ArtReferences : public ::testing::TestWithParam<Consumer> {};

TEST_P(ArtReferences, LayoutsAndCodeNameExistingPictures) {
  const Consumer& c = GetParam();
  ASSERT_FALSE(SourceDir().empty()) << "LUMORA_SOURCE_DIR is not set";
  std::vector<ImageRef> refs;
  size_t layouts = 0, sources = 0;
  for (const auto& f : FilesUnder(SourceDir() / c.layouts, {".xml"})) {
    ++layouts;
    auto r = LayoutRefs(f);
    refs.insert(refs.end(), r.begin(), r.end());
  }
  for (const auto& f : FilesUnder(SourceDir() / c.code, {".cpp", ".h", ".cc", ".hpp"})) {
    if (f.string().find("/res/art/") != std::string::npos || f.string().find("/tests/") != std::string::npos) continue;
    ++sources;
    std::string text = ReadAll(f);
    std::vector<ImageRef> found;
    ScanImageStrings(text, f.filename().string(), &found);
    // Names put together at run time ("res='%d'", "file='" + name + "'") are not checked here.
    static const std::regex plain(R"([A-Za-z0-9_./-]+)");
    for (auto& r : found)
      if (std::regex_match(r.name, plain)) refs.push_back(r);
    if (std::string(c.set) != "client") {
      // Skin pictures named by file in string literals ("shadow.png").
      static const std::regex literal(R"re("([A-Za-z0-9_]+\.png)")re");
      for (std::sregex_iterator it(text.begin(), text.end(), literal), end; it != end; ++it)
        refs.push_back({f.filename().string(), (*it)[1], "", std::nullopt});
    }
  }
  if (layouts == 0 && sources == 0) GTEST_SKIP() << "no layouts or code under " << c.layouts << " yet";
  std::cout << c.set << ": " << refs.size() << " picture references in " << layouts << " layouts and " << sources
            << " source files\n";
  for (const auto& r : refs) CheckRef(r, c.set);
}

INSTANTIATE_TEST_SUITE_P(Consumers, ArtReferences,
                         ::testing::Values(Consumer{"client", "client/res/layouts", "client"},
                                           Consumer{"upgrade", "upgrade/skin", "upgrade/src"},
                                           Consumer{"ad", "adservice/skin", "adservice/src"}),
                         [](const auto& info) { return std::string(info.param.set); });
