// The chart of a Run as the results window shows it: the SVG that `ostrane-batch --plot` writes,
// drawn at its own proportions, as large as the widget allows, along the widget's top edge.
#pragma once

#include <QImage>
#include <QSvgRenderer>
#include <QWidget>

#include <string>

namespace ostrane {

class ChartView final : public QWidget {
public:
    explicit ChartView(QWidget* parent);

    void SetChart(std::string svg);
    const std::string& Svg() const { return svg_; }
    bool HasChart() const { return renderer_.isValid(); }

    // How large the chart is drawn beside its own size: 1 at its own size.
    double Scale() const;

    // The chart drawn at `scale` times its own size, on its white page.
    QImage Picture(double scale) const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF Target() const;

    std::string svg_;
    mutable QSvgRenderer renderer_;  // drawing changes nothing of it but Qt says it does
};

}  // namespace ostrane
