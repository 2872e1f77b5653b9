// The in-memory store of what the windows received.
#include <gtest/gtest.h>

#include "core/DataModule.h"

using namespace lumora;

namespace {
// Only id and tag are set; every other field keeps its default.
lumora_bizhi_struct Wallpaper(int id, const wchar_t* tag) {
  lumora_bizhi_struct b;
  b.id = id;
  b.tag = tag;
  return b;
}
}  // namespace

// A later page replaces the record of a repeated id and that id's page list. Ids missing from the
// later page keep the page they came with. An unknown id gives an empty page and a record with an
// empty url.
TEST(DataModule, NewerPagesReplaceRecordsAndPageLists) {
  CDataModule data(nullptr);
  data.StoreWallpapers({Wallpaper(1, L"old"), Wallpaper(2, L"b")});
  data.StoreWallpapers({Wallpaper(3, L"c"), Wallpaper(1, L"new")});
  EXPECT_EQ(data.GetWallpaper(1).tag, L"new");
  ASSERT_EQ(data.GetPageOf(1).size(), 2u);
  EXPECT_EQ(data.GetPageOf(1)[0].id, 3);
  EXPECT_EQ(data.GetPageOf(2)[0].id, 1);  // 2 still points at the page it came with
  EXPECT_TRUE(data.GetPageOf(9).empty());
  EXPECT_TRUE(data.GetWallpaper(9).url.empty());
}

// With no classes stored, PickRandomClass returns -1. After storing, it may return either a top
// class or a subclass id. Lookups of unknown ids return records with empty names.
TEST(DataModule, ClassesAndSubClasses) {
  CDataModule data(nullptr);
  EXPECT_EQ(data.PickRandomClass(), -1);
  data.StoreClasses(
      {lumora_class_struct{3, L"风景", L"1", L"", {{3, 7, L"红色"}}}, lumora_class_struct{4, L"动物", L"2", L"", {}}});
  EXPECT_TRUE(data.IsSubClass(7));
  EXPECT_FALSE(data.IsSubClass(3));
  EXPECT_EQ(data.GetSubClass(7).parentId, 3);
  EXPECT_EQ(data.GetSubClass(7).name, L"红色");
  EXPECT_TRUE(data.GetSubClass(8).name.empty());
  EXPECT_EQ(data.GetSubClasses(3).size(), 1u);
  EXPECT_TRUE(data.GetSubClasses(5).empty());
  EXPECT_EQ(data.GetClass(4).name, L"动物");
  EXPECT_TRUE(data.GetClass(5).name.empty());
  EXPECT_EQ(data.GetClassMap().size(), 2u);
  int id = data.PickRandomClass();
  EXPECT_TRUE(id == 3 || id == 4 || id == 7) << id;
}
