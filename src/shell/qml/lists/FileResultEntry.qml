pragma ComponentBehavior: Bound
import QtQuick
import veradon

// One entry of the file list: a group's header or one of its copies, drawn as its slice of the
// group's card (the header the card's rounded top, the last copy its rounded bottom, the copies
// between its sides), with the space between two cards above each header but the first. The
// entry's height follows from its width and its own content the moment it is made, in whole
// pixels so that the slices meet without a seam: the list never places it at one height and finds
// it at another.
Item {
    id: entry

    required property int index
    required property string groupId
    required property string assetId
    required property bool isHeader
    required property bool isFirstGroup
    required property bool isLastOfGroup
    required property FileResultsPresenter presenter
    required property ListView list

    readonly property real gap: entry.isHeader && !entry.isFirstGroup ? 12 : 0
    readonly property real padding: 14
    readonly property bool groupFocused: entry.presenter ? entry.presenter.isFocused(entry.groupId, entry.presenter.revision)
                                                         : false
    // The header or the copy, made with the entry (a repeater of one item: only the one the entry
    // shows exists).
    property Item content: null

    // The Tab order follows the order of the list's children, and the list adds an entry made above
    // the others (scrolling up) after them: each entry takes its place among them by its index.
    Component.onCompleted: KeyboardFocus.placeByIndex(entry)
    // The list follows the keyboard focus: an entry the focus enters is brought wholly into view. Tab
    // and Shift+Tab go on through the list's children in order, so the entry next in their direction
    // is made now (in view) if the list has let it go or not made it yet.
    Connections {
        target: entry.Window
        function onActiveFocusItemChanged() {
            const focused = entry.Window.activeFocusItem
            if (!focused || !entry.within(focused, entry))
                return
            entry.list.positionViewAtIndex(entry.index, ListView.Contain)
            const reason = KeyboardFocus.focusReason(focused)
            const next = reason === Qt.TabFocusReason ? entry.index + 1 : reason === Qt.BacktabFocusReason ? entry.index - 1 : -1
            if (next >= 0 && next < entry.list.count && !entry.list.itemAtIndex(next))
                entry.list.positionViewAtIndex(next, ListView.Contain)
        }
    }

    // Gives the keyboard focus to the first control of the copy after (or before) this entry, across
    // the groups' headers, making its entry and bringing it into view; false when there is none.
    function focusCopy(forward: bool): bool {
        for (let at = entry.index + (forward ? 1 : -1); at >= 0 && at < entry.list.count; at += forward ? 1 : -1) {
            entry.list.positionViewAtIndex(at, ListView.Contain)
            const target = entry.list.itemAtIndex(at) as FileResultEntry
            if (target && !target.isHeader)
                return target.focusFirstControl()
        }
        return false
    }
    // Whether `item` is `container` or lies inside it.
    function within(item: Item, container: Item): bool {
        for (let at = item; at; at = at.parent) {
            if (at === container)
                return true
        }
        return false
    }
    function focusFirstControl(): bool {
        const first = entry.content ? entry.content.nextItemInFocusChain(true) : null
        if (!first || !entry.within(first, entry.content))
            return false
        first.forceActiveFocus(Qt.TabFocusReason)
        return true
    }

    implicitHeight: Math.ceil(entry.gap + (entry.isHeader ? entry.padding : 0) + (entry.content ? entry.content.height : 0)
                              + (entry.isLastOfGroup ? entry.padding : 10))
    height: implicitHeight

    // The card's slice: a rounded rectangle cut to the entry, reaching past the cut wherever the
    // card goes on.
    Item {
        y: entry.gap
        width: entry.width
        height: entry.height - entry.gap
        clip: true
        Rectangle {
            readonly property real overhang: 16
            y: entry.isHeader ? 0 : -overhang
            width: parent.width
            height: parent.height + (entry.isHeader ? 0 : overhang) + (entry.isLastOfGroup ? 0 : overhang)
            radius: 8
            color: Qt.rgba(CleanupTheme.panel.r, CleanupTheme.panel.g, CleanupTheme.panel.b, 0.94)
            border.width: 1
            border.color: entry.groupFocused ? Qt.rgba(CleanupTheme.cyan.r, CleanupTheme.cyan.g, CleanupTheme.cyan.b, 0.7)
                                             : CleanupTheme.stroke
        }
    }

    Repeater {
        model: entry.isHeader ? 1 : 0
        onItemAdded: (index, item) => entry.content = item
        delegate: FileDuplicateSetCard {
            x: entry.padding
            y: entry.gap + entry.padding
            width: entry.width - 2 * entry.padding
            groupId: entry.groupId
            presenter: entry.presenter
        }
    }
    // A copy stands in a group named after its card for a screen reader, as the card's rows do.
    Repeater {
        model: entry.isHeader ? 0 : 1
        onItemAdded: (index, item) => entry.content = item
        delegate: Item {
            x: entry.padding
            width: entry.width - 2 * entry.padding
            height: row.height
            Accessible.role: Accessible.Grouping
            Accessible.name: row.content.groupLabel ?? ""
            // The arrows move between the copies, those the list has not made yet included.
            Keys.onUpPressed: event => event.accepted = entry.focusCopy(false)
            Keys.onDownPressed: event => event.accepted = entry.focusCopy(true)
            FileResultRowCard {
                id: row
                width: parent.width
                groupId: entry.groupId
                assetId: entry.assetId
                presenter: entry.presenter
            }
        }
    }
}
