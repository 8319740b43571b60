// Qt's own texts (standard buttons, file dialogs) read French from start-up.
#include <gtest/gtest.h>

#include <QAbstractFileIconProvider>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTranslator>

#include "shell/frame/startup.h"

namespace lentiva {
namespace {

TEST(QtTexts, StandardDialogsReadFrench) {
  QTranslator* translator = InstallFrenchQtTexts();
  ASSERT_NE(translator, nullptr) << "qtbase_fr.qm is missing (qt6-translations-l10n)";
  EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), QString::fromUtf8("Voir dans :"));
  QDialogButtonBox buttons(QDialogButtonBox::Cancel | QDialogButtonBox::Yes | QDialogButtonBox::No);
  EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text().remove('&'), QString("Annuler"));
  EXPECT_EQ(buttons.button(QDialogButtonBox::Yes)->text().remove('&'), QString("Oui"));
  // The file dialogs' Type column names a folder in French.
  EXPECT_EQ(QAbstractFileIconProvider().type(QFileInfo(QDir::tempPath())), QString("Dossier"));
  // The other tests keep Qt's own texts.
  QCoreApplication::removeTranslator(translator);
  delete translator;
}

}  // namespace
}  // namespace lentiva
