// Classifying file names by their ending, and the sorted lists of the picture
// files of a folder through which the main window steps to the next and the
// previous picture.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/packed_dib.h"

namespace lentiva {

enum class ExtensionKind : int {
  Jpeg = 0,  // JPG, JPEG
  Bmp = 1,
  Jps = 2,
  Stj = 3,
  Png = 4,
  Tiff = 5,  // TIF, TIFF
  Gif = 6,
  Mpo = 7,
  Other = 100,  // DAS, BMI, IOS and every other ending
};

enum class ExtensionCategory : int {
  AllKnown = 1,  // also every value outside 2..9
  SingleImage = 2,
  JpegOrJps = 3,
  Html = 4,
  JpegOrBmp = 5,
  BmpOnly = 6,
  JpegOnly = 7,
  DasOrIos = 8,
  MpoOnly = 9,
};

// The endings are compared from the end of the name without regard to ASCII
// case; no dot is needed before them ("ajpg" is a JPEG name).
ExtensionKind GetExtensionKind(std::string_view fileName);
int IsExtensionInCategory(std::string_view fileName, ExtensionCategory category);

// 1 for the extensions of the picture and stereo files the program opens
// (after a dot of the file-name part).
bool HasPictureExtension(const std::string& path);
// A slide-show list's name: the extension "txt" after a dot of the file-name part.
bool IsListName(const std::string& name);

inline constexpr int kMaxFolderListNames = 5000;

// The names (without folder) of one folder's matching files, sorted without
// regard to case, and the position of the current file.
struct ImageFileList {
  std::vector<std::string> names;
  int index = 0;
  int count() const { return int(names.size()); }
};

// The left picture's folder (imageList) and, for a pair in two folders, the
// right picture's folder (partnerImageList).
struct FolderLists {
  ImageFileList imageList;
  ImageFileList partnerImageList;
};
FolderLists& folderLists();

// Fills `list` with the non-empty regular files of the path's folder that
// match the category (at most 5,000 names) and puts the index on the path's
// own entry: an exact match first, else one that differs only in case, else 0.
// An unreadable folder gives an empty list. Returns 1.
int BuildFileList(const std::string& path, ExtensionCategory category, ImageFileList& list);
// Where a list stands: its length and the current file's index.
struct ImageListPosition {
  int count = 0;
  int index = 0;
};
// The same into imageList (its position returned for the window to keep) and
// into partnerImageList.
ImageListPosition BuildImageList(const std::string& path, ExtensionCategory category);
int BuildPartnerImageList(const std::string& path, ExtensionCategory category);
// The number of such files, at most 5,000; 0 for an unreadable folder.
int CountFolderImages(const std::string& path, ExtensionCategory category);

}  // namespace lentiva
