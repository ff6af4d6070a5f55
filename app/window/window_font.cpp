#include "app/window/window_font.h"

#include <QFontDatabase>
#include <QStringList>

#include "app/form_layout.h"

namespace marksend {

QString WindowFontFamily() {
  const QStringList installed = QFontDatabase::families();
  for (const std::string_view family : form::kFontFamilies) {
    const QString name = QString::fromLatin1(family.data(), static_cast<qsizetype>(family.size()));
    if (installed.contains(name, Qt::CaseInsensitive)) return name;
  }
  const QStringList thai = QFontDatabase::families(QFontDatabase::Thai);
  return thai.isEmpty() ? QFont().family() : thai.constFirst();
}

QFont WindowFont(int pixelSize) {
  QFont font(WindowFontFamily());
  font.setPixelSize(pixelSize);
  return font;
}

}  // namespace marksend
