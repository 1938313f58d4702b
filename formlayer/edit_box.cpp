#include "edit_box.h"

#include <QFocusEvent>
#include <QSignalBlocker>
#include <QValidator>

#include <algorithm>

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

EditBox::EditBox(QWidget* parent, int maxLength, bool readOnly)
    : QLineEdit(parent), maxLength_(maxLength), limit_(new LengthLimit(maxLength, this)) {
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
