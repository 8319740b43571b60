// Import plug-ins: shared libraries ("*.spi") in the plug-in folder that
// decode formats of their own into device-independent bitmaps. Each exports
// three C functions:
//
//   int32_t GetPluginInfo(int32_t infoNumber, char* buffer, int32_t length)
//     copies information text number infoNumber into buffer (at most length
//     bytes with the final zero) and returns its length, 0 when there is none.
//     0: the plug-in's kind (characters 3 and 4 are "IN" for an import
//     plug-in); 1: its name; 2, 4, 6 ...: the file pattern of each format
//     ("*.ext", alternatives separated by ";"); 3, 5, 7 ...: its description.
//   int32_t IsSupported(const char* path, intptr_t fileDescriptor)
//     non-zero when the plug-in reads the file, given open read-only.
//   int32_t GetPicture(const char* path, intptr_t offset, uint32_t flag,
//                      void** info, void** bits, SusieProgress progress, intptr_t data)
//     decodes the file (flag 0: `path` names a file read from offset) into two
//     blocks allocated with malloc, which the caller releases with free: a
//     40-byte BITMAPINFOHEADER followed by its colour table, and the pixel
//     rows bottom-up, each padded to 4 bytes. Returns 0 on success.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/packed_dib.h"

namespace lentiva {

extern "C" {
using SusieProgress = int32_t (*)(int32_t num, int32_t denom, intptr_t data);
using SusieGetPluginInfoFn = int32_t (*)(int32_t infoNumber, char* buffer, int32_t length);
using SusieIsSupportedFn = int32_t (*)(const char* path, intptr_t fileDescriptor);
using SusieGetPictureFn = int32_t (*)(const char* path, intptr_t offset, uint32_t flag, void** info, void** bits,
                                      SusieProgress progress, intptr_t data);
}

inline constexpr int kMaxSusiePlugins = 100;
// The formats share one table of 100 entries with the file browser's 13
// built-in extensions.
inline constexpr int kMaxSusieFormats = 100 - 13;

struct SusiePluginModule {
  void* library = nullptr;
  SusieGetPluginInfoFn GetPluginInfo = nullptr;
  SusieIsSupportedFn IsSupported = nullptr;
  SusieGetPictureFn GetPicture = nullptr;
};

// The loaded plug-ins, and one entry per format they declare (the module that
// reads it and its pattern without "*" and ".", e.g. "pic;pct"; the pattern as
// declared, e.g. "*.pic;*.pct", and the format's type name, for the open
// dialogs' filters).
struct SusiePluginTable {
  std::vector<SusiePluginModule> susiePluginModules;
  std::vector<int> susieFormatModule;
  std::vector<std::string> susieFormatExtensions;
  std::vector<std::string> susieFormatPatterns;
  std::vector<std::string> susieFormatTypeNames;
  int susiePluginCount() const { return int(susiePluginModules.size()); }
  int susieFormatCount() const { return int(susieFormatModule.size()); }
  ~SusiePluginTable();
};

// The program's plug-ins (loaded when the main window is created, read by
// every thread afterwards).
SusiePluginTable& susiePlugins();

// Loads the import plug-ins ("*.spi") of the folder (at most 100, with at
// most kMaxSusieFormats formats) into the table, replacing what it held; a
// library that lacks one of the three functions or is no import plug-in is
// closed again. A plug-in is code run in the program: an empty or relative
// folder loads nothing, and a file LoadTrustedLibrary refuses is not
// loaded. Returns the number of modules kept.
int LoadSusiePlugins(const std::string& folder);
// Closes every plug-in and empties the table.
void UnloadSusiePlugins();

// The picture decoded by the module at that index, at the plug-in's depth, or
// null when the module's first pattern is not "*." + the file's extension
// (compared without regard to case), it does not support the file, or the
// decode fails or gives an unusable bitmap.
DibPtr LoadImageWithSusiePlugin(const std::string& path, int moduleIndex);

}  // namespace lentiva
