// The easy adjustment of a pair (dialogs ANGLES and ANGLESP) without its
// widgets: the sliders and what they mean, linking, the alignment value
// files, and the live preview (grey working images, corrected eyes, overlay,
// guide lines and their levelling).
#pragma once

#include <array>
#include <functional>
#include <string>

#include "core/camera_model.h"
#include "core/geometric_correction.h"
#include "core/packed_dib.h"
#include "core/status.h"
#include "stereo/alignment_values.h"
#include "stereo/preview_geometry.h"

namespace lentiva {

enum EasySlider : int {
  kEasyRotationL, kEasyRotationR, kEasyPerspectiveVL, kEasyPerspectiveVR, kEasyPerspectiveHL, kEasyPerspectiveHR,
  kEasySizeL, kEasySizeR, kEasyPositionH, kEasyPositionV, kEasyFocal, kEasyBarrelL, kEasyBarrelR, kEasySliderCount
};

// Scroll-bar requests: line -1/+1, page -10/+10, the ends, the thumb.
enum class SliderScrollCode { LineUp, LineDown, PageUp, PageDown, Top, Bottom, Thumb };

struct WorkingSize {
  int width = 1, height = 1;
  int scale = 100;  // per cent, at least 1
};
// The left image fitted into the area (or its own size at 100 %).
WorkingSize FitWorkingSize(int areaWidth, int areaHeight, int imageWidth, int imageHeight, bool fullSize);

// Levelling of a guide line (y from the top): tenths of a degree, lines
// steeper than 45 degrees fold by 90 so that they become upright.
int GuideLineAngle(int x1, int y1, int x2, int y2);

struct GuideLine {
  DibPoint start{-1, -1}, end{-1, -1};
  int count = 0;  // 0 none, 2 being drawn, 3 drawn
  DibPoint mappedStart{-1, -1}, mappedEnd{-1, -1};
  bool Has() const { return start.x >= 0; }
};

// What the dialog of the adjustment works on, given by its caller.
struct EasyAdjustmentSession {
  const PackedDib* left;    // the eyes previewed (24-bit, not owned)
  const PackedDib* right;
  AlignmentValues& values;  // the window's own values and camera, edited in place
  CameraModel& camera;
  std::function<void()> cameraChanged;  // runs after each change of the camera
  int& dialogResult;        // rises by one on "OK"
  std::string programPath;  // the default settings file lies beside the program
  StatusSink* boxes = nullptr;  // where a preview that cannot be made is reported (none: nowhere)
};

class EasyAdjustment {
 public:
  // Edits its owner's alignment values and camera in place, so that whatever
  // reads them sees each change at once; cameraChanged runs after every change
  // of the camera (an owner that keeps the camera elsewhere too copies it then).
  EasyAdjustment(AlignmentValues& values, CameraModel& camera, std::function<void()> cameraChanged = {},
                 StatusSink* boxes = nullptr);

  // Opens on the two eyes (24-bit, not owned). Resets the per-eye corrections
  // and the camera extras (canvas 5 for the pop-out variant); keeps the
  // offsets and the focal length.
  void Open(const PackedDib* left, const PackedDib* right, bool popOut);

  int Position(int slider) const { return position_[slider]; }
  int Maximum(int slider) const;
  int Minimum(int slider) const { return slider == kEasyFocal ? 8 : 0; }
  // The value a slider stands for (angles in tenths, size in per mille,
  // positions in pixels from the middle, focal length in mm).
  int Value(int slider) const;
  std::string Label(int slider) const;

  bool linked = false;   // "Lier les 2 rotations ensemble" (nBoth)
  int indication = 0;    // 0 both, 1 left, 2 right, 3 alternated
  bool fullSize = false; // "Taille 100%"
  bool edges = false;    // "Détect. bords"

  // A scroll request; true when the position changed. Moves the linked
  // partner too and marks the geometry changed (not for the positions).
  bool Scroll(int slider, SliderScrollCode code, int thumb = 0);
  // Sets a position as the dialog's own code does (buttons, restore).
  void SetPosition(int slider, int position);
  void ResetSlider(int slider);  // the "0" and "100" buttons
  void SetFocalLength(int mm);
  // The pop-out variant's canvas and the "Inverser rotation de perspective" box.
  void SetCanvasHeight(int tenths);
  void SetReversePerspective(int reverse);
  const CameraModel& camera() const { return camera_; }
  // The owner's values: the pop-out variant's shifts are edited there directly.
  AlignmentValues& values() { return values_; }
  void StartPopOut();  // "Démarrer (Positionner à 45°)"

  // The values the sliders give now (offsets and per-eye members).
  AlignmentValues Values() const;
  // "OK": the owner's values from the sliders. Returns what the dialog's
  // result rises by (1).
  int Confirm();

  // "Enregistrer": 1 written, else 0. "Restaure": true when the file held values.
  int Save(const std::string& path) const;
  bool Restore(const std::string& path);

  // The preview. Build makes the working images for the area.
  void Build(int areaWidth, int areaHeight);
  void CorrectEyes();
  void Compose();
  // After a slider change: recomputes the eyes when the geometry changed, then the overlay.
  void Refresh();
  const PackedDib* overlay() const { return overlay_.get(); }
  const PackedDib* working(bool right) const { return (right ? workRight_ : workLeft_).get(); }
  const PackedDib* corrected(bool right) const { return (right ? correctedRight_ : correctedLeft_).get(); }
  WorkingSize workingSize() const { return work_; }
  bool geometryChanged = false;
  int alternationPhase = 0;

  // The overlay's fit in the area and the paint scale (per cent, at least 1).
  struct PaintFit {
    int width = 0, height = 0;
  };
  PaintFit FitOverlay(int areaWidth, int areaHeight);
  int paintScale = 100;
  // Scroll offsets and overflow at 100 %.
  int scrollX = 0, scrollY = 0, overflowX = 0, overflowY = 0;
  void UpdateOverflow(int areaWidth, int areaHeight);

  // Mouse tools. The alignment drag in fit mode: screen pixels are image pixels.
  void DragAlignment(int dx, int dy);
  void Pan(int dx, int dy);
  // Whether a guide line may start on that eye (no perspective off the middle).
  bool PerspectiveNeutral() const;
  // A finished guide line in area coordinates: converted into the eye's
  // working image and drawn when it spans more than 3 pixels, else forgotten.
  // True when drawn.
  bool FinishGuideLine(bool right, DibPoint areaStart, DibPoint areaEnd);
  GuideLine& guide(bool right) { return right ? guideRight_ : guideLeft_; }
  // "RAZ Guide": forgets the lines of the eyes of the indication and rebuilds.
  void ClearGuides();
  // "Auto Ajust.": levels the eyes that have a line; with both, brings the
  // starts together.
  void AutoAdjust();

 private:
  void SetLinked(int slider);
  void CameraChanged();
  DibPtr CorrectEye(bool right) const;

  AlignmentValues& values_;
  CameraModel& camera_;
  std::function<void()> cameraChanged_;
  StatusSink* boxes_;

  const PackedDib* left_ = nullptr;
  const PackedDib* right_ = nullptr;
  int W_ = 1, H_ = 1;
  int areaWidth_ = 1, areaHeight_ = 1;
  std::array<int, kEasySliderCount> position_{};
  WorkingSize work_;
  DibPtr workLeft_, workRight_, correctedLeft_, correctedRight_, overlay_;
  // The sampling of the corrections, as "Taille 100%" was at the last build.
  PreviewSampling sampling_ = PreviewSampling::Bilinear;
  // Where the overlay starts in the left and the right corrected eye.
  std::array<int32_t, 4> overlayOrigins_{};
  GuideLine guideLeft_, guideRight_;
};

}  // namespace lentiva
