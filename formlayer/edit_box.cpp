#include "edit_box.h"

#include <QAccessibleWidget>
#include <QFocusEvent>
#include <QSignalBlocker>
#include <QValidator>

#include <algorithm>
#include <mutex>

namespace ostrane {

// QLineEdit's own maximum length would also cut the program's texts, such as a long read-out; this
// limits the user's edits only. An edit that would leave the text longer than the limit and longer
// than it was keeps as much of what it inserted as fits, as a native edit box does with a paste;
// when none of it fits, the edit is refused.
class EditBox::LengthLimit final : public QValidator {
public:
    LengthLimit(int maxLength, QObject* parent) : QValidator(parent), maxLength_(maxLength) {}

    State validate(QString& input, int& pos) const override {
        const qsizetype excess = input.size() - std::max<qsizetype>(maxLength_, shown_.size());
        if (!programWrite_ && excess > 0) {
            // What an insertion added ends at the cursor.
            if (pos < excess) {
                return Invalid;
            }
            input.remove(pos - excess, excess);
            pos -= static_cast<int>(excess);
            if (input == shown_) {
                return Invalid;
            }
        }
        shown_ = input;
        return Acceptable;
    }

    // Every text that the box shows passes through validate, so shown_ is the current text.
    class ProgramWrite {
    public:
        explicit ProgramWrite(LengthLimit& limit) : limit_(limit) { limit_.programWrite_ = true; }
        ~ProgramWrite() { limit_.programWrite_ = false; }
        ProgramWrite(const ProgramWrite&) = delete;
        ProgramWrite& operator=(const ProgramWrite&) = delete;

    private:
        LengthLimit& limit_;
    };

private:
    int maxLength_;
    bool programWrite_ = false;
    mutable QString shown_;
};

namespace {

// What a screen reader is told of a read-only box: Qt's own account of a line edit calls every one
// editable. Its text can be read, selected and scrolled through, but not changed.
class ReadOnlyBoxAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit ReadOnlyBoxAccessible(QLineEdit* box)
        : QAccessibleWidget(box, QAccessible::EditableText) {}

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        state.selectableText = true;
        return state;
    }
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Value ? Box()->text() : QAccessibleWidget::text(t);
    }
    void* interface_cast(QAccessible::InterfaceType t) override {
        return t == QAccessible::TextInterface ? static_cast<QAccessibleTextInterface*>(this)
                                               : QAccessibleWidget::interface_cast(t);
    }

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
        if (selectionIndex == 0 && Box()->hasSelectedText()) {
            *startOffset = Box()->selectionStart();
            *endOffset = Box()->selectionEnd();
        }
    }
    int selectionCount() const override { return Box()->hasSelectedText() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override {
        setSelection(0, startOffset, endOffset);
    }
    void removeSelection(int selectionIndex) override {
        if (selectionIndex == 0) {
            Box()->deselect();
        }
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override {
        if (selectionIndex == 0) {
            Box()->setSelection(startOffset, endOffset - startOffset);
        }
    }
    int cursorPosition() const override { return Box()->cursorPosition(); }
    void setCursorPosition(int position) override { Box()->setCursorPosition(position); }
    QString text(int startOffset, int endOffset) const override {
        return Box()->text().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return static_cast<int>(Box()->text().size()); }
    // The box shows its text from the start (SetProgramText), beyond its frame and text margins.
    QRect characterRect(int offset) const override {
        const QString text = Box()->text();
        if (offset < 0 || offset >= text.size()) {
            return {};
        }
        const QFontMetrics metrics = Box()->fontMetrics();
        const QRect inside = Box()->contentsRect().marginsRemoved(Box()->textMargins());
        const QRect character(inside.left() + metrics.horizontalAdvance(text.left(offset)),
                              inside.top(), metrics.horizontalAdvance(text.at(offset)),
                              inside.height());
        return character.translated(Box()->mapToGlobal(QPoint(0, 0)));
    }
    int offsetAtPoint(const QPoint& point) const override {
        return Box()->cursorPositionAt(Box()->mapFromGlobal(point));
    }
    void scrollToSubstring(int startIndex, int) override { Box()->setCursorPosition(startIndex); }
    QString attributes(int, int* startOffset, int* endOffset) const override {
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }

private:
    QLineEdit* Box() const { return static_cast<QLineEdit*>(widget()); }
};

QAccessibleInterface* ReadOnlyBoxes(const QString&, QObject* object) {
    auto* box = dynamic_cast<EditBox*>(object);
    return box != nullptr && box->isReadOnly() ? new ReadOnlyBoxAccessible(box) : nullptr;
}

}  // namespace

EditBox::EditBox(QWidget* parent, int maxLength, bool readOnly)
    : QLineEdit(parent), maxLength_(maxLength), limit_(new LengthLimit(maxLength, this)) {
    static std::once_flag accessibility;
    std::call_once(accessibility, [] { QAccessible::installFactory(ReadOnlyBoxes); });
    setValidator(limit_);
    setReadOnly(readOnly);
    setFocusPolicy(readOnly ? Qt::ClickFocus : Qt::StrongFocus);
}

void EditBox::SetProgramText(const QString& text) {
    const QSignalBlocker quiet(this);
    const LengthLimit::ProgramWrite unlimited(*limit_);
    setText(text);
    // As a native edit box does: a long read-out shows its leading digits, and typing after a
    // normalising rewrite goes in before the rewritten text.
    setCursorPosition(0);
}

void EditBox::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    if (event->reason() == Qt::OtherFocusReason) {
        selectAll();
    }
}

}  // namespace ostrane
