import QtQuick
import QtQuick.Controls
import veradon

// A row of a list that takes the keyboard focus: Up and Down move the focus to the row above or below
// and choose it, Return, Enter and Space choose the focused row. A screen reader hears a list item
// named by `text`, selected while the row is `highlighted`. Its list is the ListView it is the
// delegate of.
ItemDelegate {
    id: row

    required property int index

    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.ListItem
    Accessible.name: text
    Accessible.selectable: true
    Accessible.selected: highlighted

    FocusFrame { shown: row.visualFocus }

    function chooseNeighbour(step: int) {
        const next = row.ListView.view ? row.ListView.view.itemAtIndex(row.index + step) as ListRow : null;
        if (!next) return;
        next.forceActiveFocus(Qt.TabFocusReason);
        next.clicked();
    }
    Keys.onUpPressed: chooseNeighbour(-1)
    Keys.onDownPressed: chooseNeighbour(1)
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
}
