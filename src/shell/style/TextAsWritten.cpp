#include "TextAsWritten.hpp"

namespace veradon::shell {

namespace {

// Gives a text item plain text as its format; false for an item that has no text format.
bool drawAsWritten(QObject* item) {
    if (item->metaObject()->indexOfProperty("textFormat") < 0) return false;
    item->setProperty("textFormat", 0); // Text.PlainText
    return true;
}

} // namespace

void TextAsWritten::watch() {
    auto* item = qobject_cast<QQuickItem*>(parent());
    if (item != m_item) {
        if (m_item) disconnect(m_item, nullptr, this, nullptr);
        m_item = item;
        if (m_item) connect(m_item, &QQuickItem::childrenChanged, this, &TextAsWritten::applyToChildren);
    }
    applyToChildren();
}

void TextAsWritten::applyToChildren() {
    if (!m_item) return;
    for (QQuickItem* child : m_item->childItems()) {
        if (drawAsWritten(child) || child->metaObject() != &QQuickItem::staticMetaObject) continue;
        // A child still being made is only an item yet. Its maker names it first and gives it its
        // text after: the format is set once it has a name.
        connect(child, &QObject::objectNameChanged, this, [child] { drawAsWritten(child); },
                Qt::SingleShotConnection);
    }
}

} // namespace veradon::shell
