// The preferences sheet "Préférences" (command 2057): six tabs, each page
// applying its own values at OK; a page that refuses keeps the sheet open.
#pragma once

#include <QDialog>
#include <vector>

class QTabWidget;

namespace lentiva {

class UiPort;

// One page of the sheet.
class PreferencesPage : public QWidget {
 public:
  using QWidget::QWidget;
  // Applies and writes the page's values; false keeps the sheet open.
  virtual bool Apply() = 0;
};

class PreferencesSheet : public QDialog {
 public:
  // `postCommand` receives 2039 when the undo history must be emptied.
  PreferencesSheet(QWidget* parent, UiPort& ui, std::function<void(int)> postCommand);
  QTabWidget* tabs() const { return tabs_; }
  // OK: every page in tab order; stops at a page that refuses and shows it.
  bool ApplyPages();
  void accept() override;

 private:
  QTabWidget* tabs_ = nullptr;
  std::vector<PreferencesPage*> pages_;
};

// The tab shown last in this run (the next opening starts on it).
int& settingsLastTab();

}  // namespace lentiva
