/*
 * Lets the user arrange a toolbar with two lists, the buttons left out and the buttons shown, and
 * returns the new layout. Each list item carries only its command number; the layout is rebuilt at
 * OK by looking those numbers up in the table of the set. Command 0 is the separator, which may
 * appear many times in the bar, while other buttons move between the lists. Nothing is returned on
 * Cancel.
 */
#include "shell/system/toolbar_customise.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "shell/base/command_table.h"
#include "shell/base/svg_icon.h"

namespace lentiva {
namespace {

QString U(const char* text) { return QString::fromUtf8(text); }

QListWidgetItem* Item(const ToolbarButton& b) {
  auto* item = new QListWidgetItem(b.command == 0 ? U("Séparateur") : QString::fromStdString(CommandTooltip(b.command)));
  // Each button with its picture, as the toolbar shows it.
  if (b.command != 0) item->setIcon(ToolbarButtonIcon(b.image));
  // The command is the item's only link back to its button: adding, removing and ListLayout read
  // it here.
  item->setData(Qt::UserRole, b.command);
  return item;
}

// A command the set's table doesn't hold comes back as a separator, so the result has one entry
// for each list row.
ToolbarButton ButtonOf(int set, int command) {
  if (command == 0) return {0, -1, 0};
  for (const ToolbarButton& b : ToolbarTable(set))
    if (b.command == command) return b;
  return {0, -1, 0};
}

std::vector<ToolbarButton> ListLayout(int set, QListWidget* list) {
  std::vector<ToolbarButton> layout;
  for (int i = 0; i < list->count(); ++i) layout.push_back(ButtonOf(set, list->item(i)->data(Qt::UserRole).toInt()));
  return layout;
}

}  // namespace

// Keeps the table's order. With commands 5, 0, 7, 9 in the table and 7 in the layout, the result
// is 5, 9.
std::vector<ToolbarButton> ToolbarButtonsLeftOut(int set, const std::vector<ToolbarButton>& layout) {
  std::vector<ToolbarButton> out;
  for (const ToolbarButton& b : ToolbarTable(set)) {
    if (b.command == 0) continue;
    bool shown = false;
    for (const ToolbarButton& l : layout) shown = shown || l.command == b.command;
    if (!shown) out.push_back(b);
  }
  return out;
}

std::optional<std::vector<ToolbarButton>> RunToolbarCustomiseDialog(QWidget* parent, int set,
                                                                    const std::vector<ToolbarButton>& current) {
  QDialog dialog(parent);
  dialog.setObjectName("TBCUSTOMIZE");
  dialog.setWindowTitle(U("Personnaliser la barre d'outils"));
  auto* available = new QListWidget;
  auto* shown = new QListWidget;
  // The one separator here comes first and is never taken out; adding it makes a copy.
  available->addItem(Item({0, -1, 0}));
  for (const ToolbarButton& b : ToolbarButtonsLeftOut(set, current)) available->addItem(Item(b));
  for (const ToolbarButton& b : current) shown->addItem(Item(b));
  auto* add = new QPushButton(U("Ajouter ->"));
  auto* remove = new QPushButton(U("<- Supprimer"));
  auto* up = new QPushButton(U("Monter"));
  auto* down = new QPushButton(U("Descendre"));
  auto* reset = new QPushButton(U("Réinitialiser"));
  auto* grid = new QGridLayout(&dialog);
  grid->addWidget(new QLabel(U("Boutons disponibles :")), 0, 0);
  grid->addWidget(new QLabel(U("Boutons de la barre d'outils :")), 0, 2);
  // The lists span grid rows 1 to 6, the five buttons beside them rows 1 to 5.
  grid->addWidget(available, 1, 0, 6, 1);
  grid->addWidget(shown, 1, 2, 6, 1);
  grid->addWidget(add, 1, 1);
  grid->addWidget(remove, 2, 1);
  grid->addWidget(up, 3, 1);
  grid->addWidget(down, 4, 1);
  grid->addWidget(reset, 5, 1);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  // The lists take the room the buttons beside them leave.
  grid->setRowStretch(6, 1);
  grid->addWidget(buttons, 7, 0, 1, 3);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  QObject::connect(add, &QPushButton::clicked, &dialog, [=] {
    QListWidgetItem* item = available->currentItem();
    if (!item) return;
    // Goes in after the selected row, or at the end when none is selected: with row 1 selected the
    // new item becomes row 2.
    int row = shown->currentRow() < 0 ? shown->count() : shown->currentRow() + 1;
    // The separator stays available for further use.
    shown->insertItem(row, item->data(Qt::UserRole).toInt() == 0 ? Item({0, -1, 0}) : available->takeItem(available->row(item)));
    shown->setCurrentRow(row);
  });
  QObject::connect(remove, &QPushButton::clicked, &dialog, [=] {
    // With no selection the row is -1 and takeItem returns null.
    QListWidgetItem* item = shown->takeItem(shown->currentRow());
    if (!item) return;
    // A removed separator is deleted, since the left list still has its own; another button
    // returns to the end of that list.
    if (item->data(Qt::UserRole).toInt() == 0)
      delete item;
    else
      available->addItem(item);
  });
  auto move = [=](int by) {
    int row = shown->currentRow();
    // Stops at both ends: of 3 rows, row 2 moved by 1 would be 3, so nothing happens.
    if (row < 0 || row + by < 0 || row + by >= shown->count()) return;
    QListWidgetItem* item = shown->takeItem(row);
    shown->insertItem(row + by, item);
    // The selection follows the item, so repeated clicks keep moving it.
    shown->setCurrentRow(row + by);
  };
  QObject::connect(up, &QPushButton::clicked, &dialog, [=] { move(-1); });
  QObject::connect(down, &QPushButton::clicked, &dialog, [=] { move(1); });
  QObject::connect(reset, &QPushButton::clicked, &dialog, [=] {
    // Clearing deletes the items of both lists, so the separator has to be put back on the left as
    // well.
    shown->clear();
    available->clear();
    available->addItem(Item({0, -1, 0}));
    std::vector<ToolbarButton> layout = ResetToolbarLayout(set);
    for (const ToolbarButton& b : layout) shown->addItem(Item(b));
    for (const ToolbarButton& b : ToolbarButtonsLeftOut(set, layout)) available->addItem(Item(b));
  });
  // Room for the long button texts of the stereo set.
  dialog.resize(760, 460);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  // Read while the dialog still exists, as it owns the list.
  return ListLayout(set, shown);
}

}  // namespace lentiva
