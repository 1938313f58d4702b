#include "resultsf.h"

#include <QApplication>
#include <QHeaderView>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QSplitter>
#include <QSvgRenderer>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <string>

#include "formlayer/window_events.h"
#include "simulation/number_text.h"
#include "study/output/study_chart.h"
#include "study/plan/sweep_cells.h"

namespace ostrane {

TResultsForm* ResultsForm = nullptr;

namespace {

// The chart at its own proportions, as large as the widget allows, along its top edge.
class ChartView final : public QSvgWidget {
public:
    explicit ChartView(QWidget* parent) : QSvgWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QSizeF size = renderer()->defaultSize();
        size.scale(QSizeF(rect().size()), Qt::KeepAspectRatio);
        QRectF target(QPointF(), size);
        target.moveLeft((width() - size.width()) / 2);
        QPainter painter(this);
        renderer()->render(&painter, target);
    }
};

constexpr int kChartHeight = 500;

const std::array<const char*, 5> kColumns = {"Soak hours", "Turn range %", "DMG", "SE",
                                             "RMS theory"};

QTableWidgetItem* Item(const std::string& text) {
    auto* item = new QTableWidgetItem(QString::fromLatin1(text.data(), std::ssize(text)));
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

// The outer geometry of the program's other windows on the screen, taken together.
QRect OtherWindows(const QWidget& self) {
    QRect occupied;
    for (const QWidget* window : QApplication::topLevelWidgets()) {
        if (window != &self && window->isVisible() && window->windowType() == Qt::Window) {
            occupied = occupied.united(window->frameGeometry());
        }
    }
    return occupied;
}

// `size` at `wanted`, moved as little as keeps it within `room`.
QRect Within(const QRect& room, QPoint wanted, QSize size) {
    wanted.setX(std::clamp(wanted.x(), room.left(), room.right() + 1 - size.width()));
    wanted.setY(std::clamp(wanted.y(), room.top(), room.bottom() + 1 - size.height()));
    return QRect(wanted, size);
}

}  // namespace

QRect PlaceClearOf(const QRect& occupied, const QRect& screen, QSize preferred, QSize least) {
    const QRect rooms[] = {
        QRect(QPoint(occupied.right() + 1, screen.top()), screen.bottomRight()),
        QRect(screen.topLeft(), QPoint(occupied.left() - 1, screen.bottom())),
        QRect(QPoint(screen.left(), occupied.bottom() + 1), screen.bottomRight()),
        QRect(screen.topLeft(), QPoint(screen.right(), occupied.top() - 1)),
    };
    for (const QRect& side : rooms) {
        const QRect room = side.intersected(screen);
        if (room.width() >= least.width() && room.height() >= least.height()) {
            // Kept within the room, the window stands as near the others' top left as it can:
            // level with their top beside them, with their left edge below or above them.
            return Within(room, occupied.topLeft(), preferred.boundedTo(room.size()));
        }
    }
    return Within(screen, screen.bottomRight(), preferred.boundedTo(screen.size()));
}

TResultsForm::TResultsForm() {
    ResultsForm = this;
    setObjectName("ResultsForm");
    setWindowTitle("Results");
    // A Run's results are to be read, not to interrupt what the user types.
    setAttribute(Qt::WA_ShowWithoutActivating);

    Chart = new ChartView(this);
    Chart->setObjectName("Chart");
    Chart->setAccessibleName("Chart of DMG against turn range");
    Chart->setMinimumSize(200, 150);

    Cells = new QTableWidget(0, static_cast<int>(kColumns.size()), this);
    Cells->setObjectName("Cells");
    Cells->setAccessibleName("Cells of the Run");
    for (int column = 0; column < Cells->columnCount(); ++column) {
        Cells->setHorizontalHeaderItem(column, new QTableWidgetItem(kColumns[column]));
    }
    Cells->verticalHeader()->hide();
    Cells->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    Cells->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Cells->setWordWrap(false);
    Cells->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    Cells->horizontalHeader()->setStretchLastSection(true);

    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(Chart);
    splitter->addWidget(Cells);
    splitter->setChildrenCollapsible(false);
    // About what the chart takes at the window's width, and the rest for the table's rows.
    splitter->setSizes({kChartHeight, kPreferredSize.height() - kChartHeight});
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(splitter);
}

TResultsForm::~TResultsForm() {
    if (ResultsForm == this) {
        ResultsForm = nullptr;
    }
}

void TResultsForm::ShowRun(const study::StudyDefinition& study,
                           std::span<const study::CellSummary> cells) {
    const std::string chart = study::StudyChart(study, cells, study::SweepCaption(study));
    Chart->load(QByteArray(chart.data(), std::ssize(chart)));
    FillCells(cells);
    if (!isVisible()) {
        Reveal();
    }
}

void TResultsForm::FillCells(std::span<const study::CellSummary> cells) {
    Cells->setRowCount(static_cast<int>(cells.size()));
    int row = 0;
    for (const study::CellSummary& cell : cells) {
        const std::array<std::string, kColumns.size()> texts = {
            RealToText(cell.parameters.SoakHrs), IntToText(cell.parameters.TurnRange),
            RealToText(cell.result.DMG), RealToText(cell.dmgStandardError),
            RealToText(cell.dmgRmsTheory)};
        for (std::size_t column = 0; column < texts.size(); ++column) {
            Cells->setItem(row, static_cast<int>(column), Item(texts[column]));
        }
        ++row;
    }
}

void TResultsForm::Reveal() {
    QWidget* const active = QApplication::activeWindow();
    if (!placed_) {
        const QRect occupied = OtherWindows(*this);
        const QScreen* screen = QGuiApplication::screenAt(occupied.center());
        if (screen == nullptr) {
            screen = QGuiApplication::primaryScreen();
        }
        SetOuterGeometry(
            *this, PlaceClearOf(occupied, screen->availableGeometry(), kPreferredSize, kLeastSize));
        placed_ = true;
    }
    show();
    // Where the window system activates every window shown, the focus goes back at once.
    if (active != nullptr) {
        active->activateWindow();
    }
}

}  // namespace ostrane
