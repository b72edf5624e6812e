// Places controls at the positions of a dialog template, given in dialog units.
// A horizontal unit is a quarter of the font's average character width and a
// vertical unit an eighth of its height, so the layout follows the page's font.
#ifndef TESSU_DEMO_DIALOG_UNITS_H
#define TESSU_DEMO_DIALOG_UNITS_H

#include <QFont>
#include <QRect>
#include <QSize>

class DialogUnits {
  public:
    explicit DialogUnits(const QFont& font);

    QRect rect(int x, int y, int width, int height) const;
    QSize size(int width, int height) const;
    int toPixelsX(int units) const;
    int toPixelsY(int units) const;

  private:
    int m_baseX; // average character width in pixels
    int m_baseY; // character height in pixels
};

#endif
