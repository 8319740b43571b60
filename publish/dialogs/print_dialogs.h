// The print dialogs "Configuration de l'impression" (PRINTSET) and
// "Configuration de l'impression des Cartes Stéréo" (PRINTCARD), the page-size
// dialog "Taille du papier", the printer behind them and the print job.
#pragma once

#include <functional>
#include <memory>

#include <QDialog>

#include "core/packed_dib.h"
#include "publish/card_render.h"
#include "publish/print_layout.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPrinter;
class QPushButton;
class QSpinBox;

namespace lentiva {

// The printer every print command uses (Qt's PDF printer when no printer is
// installed, writing "lentiva.pdf" in the user's documents).
QPrinter& SharedPrinter();
// Qt's print dialog on `printer`; true when the user chose to print. The file
// a PDF printer is to write is asked about as the file door's rule says (a
// file this run did not write, a link included, is replaced only after the
// question 2512; a FIFO or a folder is refused with its reason) and the
// dialog stays open until the name can be used; Qt's own trial of the name,
// which opens it and would wait for ever on a FIFO, is made on a private file.
bool RunPrinterDialog(QPrinter& printer, QWidget* owner);
// The nine page values of a printer.
PrinterPageMetrics MetricsOfPrinter(QPrinter& printer);

class PrintPreviewArea;

class PrintSetupDialog : public QDialog {
 public:
  // The state's printCardMode picks PRINTSET (0) or PRINTCARD (1); `preview`
  // is the reduced image the preview draws (the dialog neither owns nor frees it).
  PrintSetupDialog(QWidget* owner, const PackedDib* preview);
  ~PrintSetupDialog() override;
  PrintLayoutModel& model() { return model_; }
  // Refreshes every edit from the model (the dialog's own writes are ignored).
  void RefreshTexts();
  // After a printer or page change.
  void PrinterChanged();
  void Repaint();
  bool printerChanged() const { return printerChanged_; }

 private:
  friend class PrintPreviewArea;
  void Build();
  void SaveTexts();
  void SaveCardSettings();
  void Finish(int result);
  void OnEdit(int id);
  void UpdateEnabled();

  PrintState& state_;
  PrintLayoutModel model_;
  QImage preview_;
  CardLook look_;
  bool writing_ = false;
  bool printerChanged_ = false;
  int previousEdit_ = 0;
  PrintPreviewArea* area_ = nullptr;
  // The swatches 1211 (text colour) and, for cards, 1440 (background).
  QWidget *textSwatch_ = nullptr, *backgroundSwatch_ = nullptr;
  QLineEdit *left_ = nullptr, *top_ = nullptr, *right_ = nullptr, *bottom_ = nullptr, *width_ = nullptr,
            *height_ = nullptr, *title_ = nullptr, *description_ = nullptr, *author_ = nullptr;
  QLabel *widthDots_ = nullptr, *heightDots_ = nullptr, *paper_ = nullptr, *dpi_ = nullptr,
         *positionLabel_ = nullptr;
  QCheckBox *centred_ = nullptr, *fullSize_ = nullptr, *dotForDot_ = nullptr, *textsAllowed_ = nullptr,
            *textOnTop_ = nullptr, *arch_ = nullptr, *rounded_ = nullptr, *sepia_ = nullptr, *fullPage_ = nullptr,
            *rectangle_ = nullptr;
  QSpinBox *radius_ = nullptr, *position_ = nullptr, *gap_ = nullptr, *textSize_ = nullptr;
  QComboBox* style_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

// Runs PRINTSET or PRINTCARD; the dialogResult (0 nothing, 1 print, 2 save the
// card, 3 show the card, 4 add the image).
int RunPrintSetupDialog(QWidget* owner, const PackedDib* preview);

// "Taille du papier": replaces the page by the typed one; false on Annuler.
bool RunCardPaperSizeDialog(QWidget* owner, PrinterPageMetrics& page);

// The print job of the current image at the layout's place: 0 printed,
// 1 cancelled ("Impression annulée." shown, or the user kept the file the
// job would replace), -1 the page could not be made or its file not placed
// (said, with the door's reason).
// `cancelled` is asked while the abort dialog is up, before the page is
// handed to the printer (the tests' seam; the dialog's button otherwise).
// A printer that writes a file (PDF) writes it in the program's private
// folder first; the whole file then takes its name through the file door (a
// link there is replaced as the link, never followed). A file there that
// this run did not write and the user did not agree to replace is asked
// about before the page is made.
int RunPrintJob(QWidget* owner, QPrinter& printer, const PackedDib* image, QRect placeDots,
                const std::function<bool()>& cancelled = {});

// Installs the frame's print and web-export commands.
void InstallPublishCommands();

}  // namespace lentiva
