#include "shell/frame/recent_menus.h"

#include <QMenu>

#include "core/path_utils.h"
#include "core/settings.h"
#include "shell/base/command_bus.h"
#include "shell/base/menu_layout.h"

namespace lentiva {
namespace {

// A file name shown as an item must not turn its "&" into a mnemonic.
QString Literal(const std::string& text) { return QString::fromStdString(text).replace('&', "&&"); }

// Replaces the items `first` .. `first + 4` by `texts` (empty text: no item),
// placed where the first old item was, else before `fallback`. A menu with
// neither is left alone: the items have their one place.
void ReplaceItems(QMenu* menu, int first, const std::array<QString, 5>& texts, QAction* fallback, CommandBus& bus) {
  QAction* anchor = FindMenuAction(menu, first);
  if (!anchor) anchor = fallback;
  if (!anchor) return;
  QMenu* owner = qobject_cast<QMenu*>(anchor->parent()) ? qobject_cast<QMenu*>(anchor->parent()) : menu;
  // A marker keeps the place while the old items go; the new ones are put
  // before it, then it goes too.
  auto* marker = new QAction(QStringLiteral("-"), owner);
  owner->insertAction(anchor, marker);
  for (int i = 0; i < 5; ++i)
    while (QAction* old = FindMenuAction(menu, first + i)) {
      old->setParent(nullptr);
      delete old;
    }
  for (int i = 0; i < 5; ++i) {
    if (texts[i].isEmpty()) continue;
    auto* action = new QAction(texts[i], owner);
    int id = first + i;
    action->setData(id);
    QObject::connect(action, &QAction::triggered, owner, [&bus, id] { bus.Send(id); });
    owner->insertAction(marker, action);
  }
  delete marker;
}

QString FormatSize(const std::string& pattern, int width, int height) {
  QString text = QString::fromStdString(pattern);
  int at = text.indexOf("%d");
  if (at >= 0) text.replace(at, 2, QString::number(width));
  at = text.indexOf("%d");
  if (at >= 0) text.replace(at, 2, QString::number(height));
  return text;
}

}  // namespace

int RebuildRecentFilesMenu(QMenu* menu, const std::array<RecentFile, 5>& recent, CommandBus& bus) {
  QAction* clear = FindMenuAction(menu, cmd::kClearRecent);
  std::array<QString, 5> texts;
  if (!recent[0].left.empty()) {
    for (int i = 0; i < 5; ++i) {
      if (recent[i].left.empty()) continue;
      texts[i] = Literal(recent[i].left);
      if (!recent[i].right.empty()) texts[i] += "/" + Literal(GetFileNamePart(recent[i].right));
    }
  }
  if (clear) clear->setEnabled(!recent[0].left.empty());
  ReplaceItems(menu, cmd::kRecentFirst, texts, clear, bus);
  return 1;
}

int RebuildPresetCropMenu(QMenu* menu, const std::array<int, 10>& presets, CommandBus& bus) {
  if (!FindMenuAction(menu, cmd::kPresetCropFirst)) return 1;
  std::array<QString, 5> texts;
  for (int i = 0; i < 5; ++i) texts[i] = FormatSize(LoadResString(2629 + i), presets[2 * i], presets[2 * i + 1]);
  ReplaceItems(menu, cmd::kPresetCropFirst, texts, nullptr, bus);
  return 1;
}

}  // namespace lentiva
