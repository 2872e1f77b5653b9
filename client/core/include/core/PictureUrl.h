// Which of a wallpaper's addresses fits the screen.
#pragma once
#include <string>

#include "core/Records.h"

namespace lumora {

// Size of the primary screen: LUMORA_SCREEN_SIZE ("1920x1080") when set (tests
// and headless runs), else the display's primary output, else 1920x1080. The
// display is asked once and then again after OnDisplayChanged.
void PrimaryScreenSize(int* width, int* height);
// The windows call this when the screen's size or its monitors change.
void OnDisplayChanged();

// The ratio width/height as "%0.2f", cut to three characters, picks
// img_1_2, img_1_3, img_1_6, img_1_7 or img_2_1; anything else picks url.
std::wstring SelectPictureUrlForSize(const lumora_bizhi_struct& record, int width, int height);

std::wstring SelectPictureUrl(const lumora_bizhi_struct& record);
// Looks the record up in the core's data store.
std::wstring SelectPictureUrl(int wallpaperId);

}  // namespace lumora
