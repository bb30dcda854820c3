#pragma once

#include <QAccessible>
#include <QLatin1String>

namespace kvt {

// Makes screen readers see every widget of class `Widget` through an
// `Interface`, which is built from the widget. Called by the widget's
// constructor: the factory is installed with the first widget, once.
template <typename Widget, typename Interface> void provideAccessible()
{
    [[maybe_unused]] static const bool installed = [] {
        QAccessible::installFactory([](const QString &className, QObject *object) -> QAccessibleInterface * {
            if (className != QLatin1String(Widget::staticMetaObject.className()) || !object->isWidgetType())
                return nullptr;
            // Qt's accessibility cache owns the interface.
            return new Interface(static_cast<Widget *>(object));
        });
        return true;
    }();
}

} // namespace kvt
