// Catalogue records and the request codes every core request carries.
#pragma once
#include <string>
#include <vector>

namespace lumora {

// A sub-category of the catalogue.
struct lumora_subclass_struct {
  int parentId = 0;
  int id = 0;
  std::wstring name;
};

// A category of the catalogue with its sub-categories.
struct lumora_class_struct {
  int id = 0;
  std::wstring name;
  std::wstring order_num;
  std::wstring tag;
  std::vector<lumora_subclass_struct> children;
};

// One wallpaper ("bizhi") of a catalogue page and the addresses of its pictures.
struct lumora_bizhi_struct {
  int id = 0;
  std::wstring class_id;
  std::wstring resolution;
  std::wstring url;
  std::wstring url_thumb;
  std::wstring url_mid;
  std::wstring create_time;
  std::wstring update_time;
  std::wstring class_;  // "class" in the answer
  std::wstring tag;
  std::wstring img_1_2;
  std::wstring img_1_3;
  std::wstring img_1_6;
  std::wstring img_1_7;
  std::wstring img_2_1;
  // Optional larger pictures (2560x1440, 2560x1600, 3440x1440, 3840x2160) and
  // the grid picture at twice its size (640x400); empty when not offered.
  std::wstring img_2560x1440;
  std::wstring img_2560x1600;
  std::wstring img_3440x1440;
  std::wstring img_3840x2160;
  std::wstring url_mid_2x;
};

// Pseudo-categories of automatic change and search.
constexpr int kFavouritesClassId = -13;
constexpr int kLocalClassId = -14;
constexpr int kSearchClassId = -15;

// Tags returned unchanged with each result so one signal serves several windows.
enum RequestCode : int {
  kReqClassList = 5000,
  kReqGridPage = 5001,
  kReqGridPicture = 5002,
  kReqPreviewMid = 5004,
  kReqPreviewFull = 5005,  // the only download with a progress record
  kReqPreviewPage = 5006,
  kReqGridSet = 5007,
  kReqScanStored = 5008,
  kReqScanChange = 5009,
  kReqScanAutoChange = 5010,
  kReqScanLocal = 5011,
  kReqGridKeep = 5012,
  kReqPreviewSet = 5013,
  kReqPreviewSaveLocal = 5014,
  kReqAutoPage = 5015,
  kReqAutoPicture = 5016,
  kReqSearchPage = 5017,
  kReqSearchPicture = 5018,
  kReqPendantQuickPage = 5019,
  kReqPreviewKeep = 5021,
  kReqAutoRandomFavourite = 5022,
  kReqAutoRandomLocal = 5023,
  kReqSettingsClearCache = 5024,
  kReqCacheCheck = 5025,
  kReqCleanupClearCache = 5026,
  kReqPendantReservePage = 5027,
  kReqPendantPicture = 5028,
};

}  // namespace lumora
