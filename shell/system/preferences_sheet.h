// The preferences sheet "Préférences" (command 2057): six tabs, each page
// applying its own values at OK; a page that refuses keeps the sheet open.
#pragma once

#include <QDialog>
#include <functional>
#include <vector>

class QTabWidget;

namespace lentiva {

class PreferencesPage;
class UiPort;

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
