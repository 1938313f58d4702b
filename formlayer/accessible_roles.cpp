/*
 * Installs a Qt accessibility factory, once per process, that answers only for objects whose class
 * name is exactly QWidget: a widget carrying the role property is given that role, and a plain
 * top-level window is given the Window role. Every other object gets nullptr, which leaves it to
 * Qt's usual interfaces.
 */
#include "formlayer/accessible_roles.h"

#include <QAccessibleWidget>

namespace ostrane {

namespace {

constexpr char kRoleProperty[] = "ostraneAccessibleRole";

// Answers for widgets of no class of their own that Qt knows, which it would make client areas.
QAccessibleInterface* WithOwnRole(const QString& className, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    // Subclasses report their own class name, so they never reach the property lookup.
    if (widget == nullptr || className != "QWidget") {
        return nullptr;
    }
    const QVariant role = widget->property(kRoleProperty);
    if (role.isValid()) {
        return new QAccessibleWidget(widget, role.value<QAccessible::Role>());
    }
    if (widget->isWindow() && widget->windowType() == Qt::Window) {
        return new QAccessibleWidget(widget, QAccessible::Window);
    }
    return nullptr;
}

void InstallOnce() {
    // The static's initialiser runs once, so repeated calls never install the factory twice.
    static const bool installed = [] {
        QAccessible::installFactory(WithOwnRole);
        return true;
    }();
    (void)installed;
}

}  // namespace

void ExposeWindowsAsFrames() {
    InstallOnce();
}

void SetAccessibleRole(QWidget& widget, QAccessible::Role role) {
    InstallOnce();
    widget.setProperty(kRoleProperty, QVariant::fromValue(role));
}

}  // namespace ostrane
