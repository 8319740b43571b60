// The easy adjustment dialogs "ANGLES" (Ajustement Facile) and "ANGLESP"
// (Création d'anaglyphe en jaillissement): tabs of sliders over the eyes'
// corrections, the live overlay with guide lines, the alternated display and
// the alignment value files.
#pragma once

#include <QDialog>
#include <QTimer>
#include <functional>
#include <string>

#include "stereo/easy_adjustment.h"

class QLabel;
class QScrollBar;
class QTabBar;
class QSpinBox;
class QCheckBox;
class QRadioButton;

namespace lentiva {

// The Windows scroll code of a Qt slider action (line 1, page 10, ends,
// track); `known` false for an action that has none.
SliderScrollCode ScrollCodeOfSliderAction(int action, bool& known);

// File names the dialog asks for; empty answers mean cancelled. The default
// uses the plain file dialogs.
struct EasyAdjustmentFiles {
  std::function<std::string(const std::string& title, const std::string& path, const std::string& filter)> save;
  std::function<std::string(const std::string& title, const std::string& folder, const std::string& filter)> open;
  // The warnings (text, caption), shown by the caller; none are shown without it.
  std::function<void(const std::string& text, const std::string& caption)> message;
};

class EasyPreviewArea;

class EasyAdjustmentDialog : public QDialog {
 public:
  // On the session's eyes; `linkFlag` is the frame's nBoth.
  EasyAdjustmentDialog(QWidget* parent, const EasyAdjustmentSession& session, bool popOut, int& linkFlag, int maximised,
                       EasyAdjustmentFiles files = {});
  ~EasyAdjustmentDialog() override;

  EasyAdjustment& model() { return model_; }
  // A scroll request on a slider, as the scroll bar sends it.
  void ScrollSlider(int slider, SliderScrollCode code, int thumb = 0);
  void Press(int controlId);  // a button, check box or radio button by id
  void SetTab(int tab);
  QScrollBar* slider(int s) const { return bars_[s]; }
  QLabel* label(int s) const { return labels_[s]; }
  EasyPreviewArea* area() const { return area_; }
  QTabBar* tabs() const { return tabs_; }
  QTimer& alternationTimer() { return alternation_; }
  int alternationIntervalMs() const;
  // The preview area's mouse, in area coordinates.
  void AreaPress(QPoint p);
  void AreaMove(QPoint p);
  void AreaRelease(QPoint p);
  void AreaDoubleClick();

 protected:
  void done(int r) override;

 private:
  void BuildLayout(bool popOut);
  void ShowPage(int tab);
  void SyncSlider(int s);
  void SyncAll();
  void RefreshPreview();
  void Rebuild();
  void FillEdits();
  void Save();
  void Restore(bool choose);
  void AlternationTick();
  void Tell(const std::string& text, const std::string& caption);

  EasyAdjustment model_;
  int& dialogResult_;
  bool popOut_;
  int& linkFlag_;
  EasyAdjustmentFiles files_;
  std::string path_, folder_;
  int gridDivisions_ = 10;
  bool gridShown_ = false;
  bool filling_ = false;
  QScrollBar* bars_[kEasySliderCount] = {};
  QLabel* labels_[kEasySliderCount] = {};
  std::vector<std::vector<QWidget*>> pages_;
  QTabBar* tabs_ = nullptr;
  EasyPreviewArea* area_ = nullptr;
  QSpinBox* interval_ = nullptr;
  QSpinBox* canvas_ = nullptr;
  QSpinBox* shiftL_ = nullptr;
  QSpinBox* shiftR_ = nullptr;
  QSpinBox* grid_ = nullptr;
  QCheckBox* reverse_ = nullptr;
  QCheckBox* fullSize_ = nullptr;
  QLabel* canvasLabel_ = nullptr;
  QRadioButton* radios_[4] = {};
  QTimer alternation_;
  // Guide line or drag in progress.
  enum class Tool { None, Pan, Drag, Line, Wait } tool_ = Tool::None;
  QPoint toolStart_, toolLast_;
  QString caption_;
};

// Paints the overlay (fitted or 1:1 from the scroll offsets), the grid and
// the guide line being drawn.
class EasyPreviewArea : public QWidget {
 public:
  EasyPreviewArea(QWidget* parent, EasyAdjustment& model);
  bool gridShown = false;
  int gridDivisions = 10;
  bool lineShown = false;
  QPoint lineStart, lineEnd;
  std::function<void(QPoint)> onPress, onMove, onRelease;
  std::function<void()> onDoubleClick, onResize;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void mouseDoubleClickEvent(QMouseEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  EasyAdjustment& model_;
};

// Runs "ANGLES" or "ANGLESP" modally; "OK" raises the session's dialogResult.
int RunEasyAdjustmentDialog(QWidget* parent, const EasyAdjustmentSession& session, bool popOut, int& linkFlag,
                            int maximised, EasyAdjustmentFiles files = {});

}  // namespace lentiva
