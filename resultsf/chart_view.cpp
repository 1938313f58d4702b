/*
 * Holds a chart's SVG text together with a renderer loaded from it. SetChart replaces both, then
 * asks for a new layout and a repaint. Target fits the SVG's own size into the widget at the same
 * proportions, centred across and touching the top edge; painting, Scale and the focus frame all
 * use that rectangle. Picture draws at any scale onto a white image, apart from the widget's size.
 * With no valid SVG, nothing is painted and the size hint falls back to 700 by 360.
 */
#include "resultsf/chart_view.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

#include <algorithm>
#include <cmath>

namespace ostrane {

ChartView::ChartView(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void ChartView::SetChart(std::string svg) {
    svg_ = std::move(svg);
    renderer_.load(QByteArray(svg_.data(), static_cast<qsizetype>(svg_.size())));
    updateGeometry();
    update();
}

// The drawn width over the SVG's own width, or 0 when the SVG has no size. For example, a 700-wide
// chart in a 350-wide widget gives 0.5.
double ChartView::Scale() const {
    const QSizeF own = renderer_.defaultSize();
    return own.isEmpty() ? 0 : Target().width() / own.width();
}

QImage ChartView::Picture(double scale) const {
    const QSizeF own = renderer_.defaultSize();
    // Rounded up so that a fractional scaled size still holds the whole drawing: 700 by 360 at
    // scale 1.5 gives 1050 by 540.
    QImage picture(QSize(static_cast<int>(std::ceil(own.width() * scale)),
                         static_cast<int>(std::ceil(own.height() * scale))),
                   QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    renderer_.render(&painter, QRectF(QPointF(), own * scale));
    return picture;
}

QSize ChartView::sizeHint() const {
    return renderer_.isValid() ? renderer_.defaultSize() : QSize(700, 360);
}

// Keeps the proportions of the size hint. With a 700 by 360 hint, a width of 350 gives a height of
// 180.
int ChartView::heightForWidth(int width) const {
    const QSizeF own = sizeHint();
    return static_cast<int>(std::ceil(width * own.height() / own.width()));
}

QRectF ChartView::Target() const {
    QSizeF size = renderer_.defaultSize();
    size.scale(QSizeF(rect().size()), Qt::KeepAspectRatio);
    QRectF target(QPointF(), size);
    // Centred across the widget, while the top stays at 0, so any spare height is left below the
    // chart.
    target.moveLeft((width() - size.width()) / 2);
    return target;
}

void ChartView::paintEvent(QPaintEvent*) {
    if (!renderer_.isValid()) {
        return;
    }
    QPainter painter(this);
    renderer_.render(&painter, Target());
    // Where the keyboard has it, for its menu and for what a screen reader says of it.
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        // Inset by one pixel so that the frame lies just inside the drawn chart.
        focus.rect = Target().toAlignedRect().adjusted(1, 1, -1, -1);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

}  // namespace ostrane
