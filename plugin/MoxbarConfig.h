#pragma once
// Compiled-in identity of the product: names, version, identifiers and the
// editor's size limits, shared by the entry, the plug-in class, the preset
// provider and the editor.

#define MOXBAR_PLUGIN_ID "com.pellquist-audio.moxbar"
#define MOXBAR_PLUGIN_NAME "Moxbar"
#define MOXBAR_VENDOR "Pellquist Audio"
#define MOXBAR_URL "https://pellquist-audio.com"
#define MOXBAR_VERSION_STR "4.1.2"
#define MOXBAR_DESCRIPTION "Moxbar audio plug-in"
#define MOXBAR_PROVIDER_NAME "Moxbar Factory Presets"
#define MOXBAR_BUNDLE_ID "com.pellquist-audio.moxbar"
#define MOXBAR_APP_GROUP_ID "group.com.pellquist-audio.shared"
#define MOXBAR_CHANNEL_IO "1-1 2-2"

constexpr int kVendorVersion = 0x40102; // 4.1.2: major bits 16-31, minor 8-15, patch 0-7

// Four-character codes, first character in the most significant byte.
constexpr int FourCharCode(const char (&code)[5])
{
  return (static_cast<int>(static_cast<unsigned char>(code[0])) << 24) |
         (static_cast<int>(static_cast<unsigned char>(code[1])) << 16) |
         (static_cast<int>(static_cast<unsigned char>(code[2])) << 8) |
         static_cast<int>(static_cast<unsigned char>(code[3]));
}
constexpr int kUniqueID = FourCharCode("Mxbr");
constexpr int kMakerID = FourCharCode("Plqt");

constexpr int kEditorWidth = 650;
constexpr int kEditorHeight = 250;
constexpr int kEditorMinWidth = 216;
constexpr int kEditorMaxWidth = 1950;
constexpr int kEditorMinHeight = 83;
constexpr int kEditorMaxHeight = 750;
