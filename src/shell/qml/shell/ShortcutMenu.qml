import QtQuick
import QtQuick.Controls
import veradon

// A menu of the menu bar: its items show their shortcuts after their texts, and the menu is as wide
// as its widest item (Qt's menus keep a fixed width, over which a long text runs into its shortcut).
Menu {
    id: menu

    delegate: MenuShortcutItem {}
    width: {
        let widest = implicitWidth - leftPadding - rightPadding;
        for (let i = 0; i < menu.count; ++i) {
            const item = menu.itemAt(i);
            if (item) widest = Math.max(widest, item.implicitWidth);
        }
        return widest + leftPadding + rightPadding;
    }
}
