// The record of one eye of the pair being worked on (file name, title, where it
// came from, the current image with one undo and one redo step, the size and
// depth of the file as decoded, its comment), the pair of such records, and
// the older undo and redo steps of both eyes.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/packed_dib.h"

namespace lentiva {

// The decoder that produced an eye (stored in one byte).
enum class ImageSourceType : uint8_t {
  None = 0,  // empty slot, or every decoder failed
  Bmp = 1,   // BMP and BMI files
  Jpeg = 2,  // JPEG, JPEG 2000 and MPO files
  Png = 3,
  Tiff = 4,  // either TIFF reader
  Gif = 5,
  Paste = 7,  // pasted from the clipboard
  Das = 8,    // DAS and IOS containers
  SusiePlugin = 9,
};

struct UndoHistories;
// The program's undo histories (those of the main window's pair).
UndoHistories& undoHistories();

struct ImageSlot {
  int32_t loaded = 0;
  std::string path;   // file the eye was read from (for a paste, the paste title)
  std::string title;  // file-name part of path; " - Gauche"/" - Droite" added for stereo files
  DibPtr image;       // current image, 24 bits
  DibPtr redoImage;   // restored by redo, or none
  DibPtr undoImage;   // restored by undo, or none
  // Alignment offsets, scroll position and zoom (percent) saved with undoImage.
  int32_t undoOffsetX = 0, undoOffsetY = 0, undoScrollX = 0, undoScrollY = 0, undoZoom = 100;
  // The same five values saved with redoImage.
  int32_t redoOffsetX = 0, redoOffsetY = 0, redoScrollX = 0, redoScrollY = 0, redoZoom = 100;
  ImageSourceType sourceType = ImageSourceType::None;
  int32_t sourceBitCount = 0;  // bits per pixel as decoded, before the conversion to 24 bits
  int32_t sourceWidth = 0;     // size as decoded (for a stereo file, of the whole file image)
  int32_t sourceHeight = 0;
  std::string comment;         // the file's comment text, at most 255 bytes
  int32_t dasImageOffset = 0;  // offset of this eye's JPEG inside a DAS or IOS file, else 0
  // The undo and redo history of the pair this slot belongs to, emptied with
  // the slot: the program's one for the main window's pair. A pair without a
  // history (the batch's) sets it to null, so that clearing its slots leaves
  // the main window's history alone.
  UndoHistories* undoHistory = &undoHistories();
};

// The two eyes; swapping the eyes exchanges the pointers.
struct StereoPair {
  ImageSlot* left = nullptr;
  ImageSlot* right = nullptr;
};

// One older undo or redo step of one eye.
struct UndoHistoryEntry {
  DibPtr image;
  int32_t offsetX = 0, offsetY = 0, scrollX = 0, scrollY = 0, zoom = 100;
};

inline constexpr int kUndoHistorySize = 100;

// The undo and redo steps older than the one kept in each slot, newest first.
// One count serves both eyes' arrays (at most the setting nUndoBC).
struct UndoHistories {
  std::array<UndoHistoryEntry, kUndoHistorySize> undoHistoryLeft, undoHistoryRight;
  std::array<UndoHistoryEntry, kUndoHistorySize> redoHistoryLeft, redoHistoryRight;
  int undoHistoryCount = 0;
  int redoHistoryCount = 0;
};

// Sets the slot empty without touching the shared histories. Meant for records
// that hold no images.
ImageSlot& InitImageSlot(ImageSlot& slot);
// Frees the slot's images, sets it empty, and empties the whole undo and redo
// history of both eyes of its pair (slot.undoHistory), whichever eye it is.
void ClearImageSlot(ImageSlot& slot);

}  // namespace lentiva
