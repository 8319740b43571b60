/*
 * Renders SVG resources into icons at 20 and 40 pixels; toolbar image 3 is read from tb03.svg.
 */
#include "shell/base/svg_icon.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace lentiva {

QIcon ToolbarButtonIcon(int image) { return SvgIcon(QString(":/toolbar/tb%1.svg").arg(image, 2, 10, QChar('0'))); }

QIcon SvgIcon(const QString& path) {
  QSvgRenderer renderer(path);
  QIcon icon;
  if (!renderer.isValid()) return icon;
  for (int side : {20, 40}) {
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    // The painter must finish with the pixmap before the icon takes it.
    painter.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

}  // namespace lentiva
