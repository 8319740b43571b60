// One page of the preferences sheet: the sheet holds the pages that the
// preferences and the registration units make.
#pragma once

#include <QWidget>

namespace lentiva {

class PreferencesPage : public QWidget {
 public:
  using QWidget::QWidget;
  // Applies and writes the page's values; false keeps the sheet open.
  virtual bool Apply() = 0;
};

}  // namespace lentiva
