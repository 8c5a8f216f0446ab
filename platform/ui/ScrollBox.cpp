/*
 * Builds a scroll box from a QScrollArea that scrolls one inner content widget, which is the
 * client widget where child controls live. Whenever a child's bounds change, the content's minimum
 * size is set to the farthest right and bottom edges of the visible unaligned children; that
 * minimum is what makes the area show scroll bars and how far they reach. The border style maps
 * onto the area's frame, and the colour is painted on both the content and the viewport.
 */
#include "platform/ui/ScrollBox.h"

#include <QFrame>
#include <QPalette>

#include <algorithm>

TScrollBox::TScrollBox() : TControl(new QScrollArea) {
    QScrollArea* area = ScrollArea();
    FContent = new QWidget;
    // The content is at least as large as the viewport (so its colour fills it) and as large
    // as the children reach (so the scroll bars cover them).
    area->setWidgetResizable(true);
    area->setWidget(FContent);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    WatchWidget(FContent);
    // Goes through the setter so that the default single border is applied to the area's frame,
    // not only stored.
    SetBorderStyle(sbsSingle);
}

TScrollBox::~TScrollBox() { DetachWidgetEvents(); }

void TScrollBox::SetBorderStyle(TScrollBoxBorderStyle style) {
    FBorderStyle = style;
    if (QScrollArea* area = ScrollArea())
        area->setFrameStyle(style == sbsSingle ? (QFrame::StyledPanel | QFrame::Sunken)
                                               : QFrame::NoFrame);
}

void TScrollBox::ChildBoundsChanged() {
    int right = 0, bottom = 0;
    for (int i = 0; i < ControlCount(); ++i) {
        const TControl* child = Controls(i);
        // Hidden and aligned children are left out. Example: a child at Left 300 with Width 50 and
        // another at Top 400 with Height 20 give a range of 350 by 420; with no such children the
        // range is 0 by 0.
        if (!child->Visible() || child->Align() != alNone)
            continue;
        right = std::max(right, child->Left() + child->Width());
        bottom = std::max(bottom, child->Top() + child->Height());
    }
    FRangeWidth = right;
    FRangeHeight = bottom;
    if (FContent)
        FContent->setMinimumSize(right, bottom);
}

void TScrollBox::ApplyColor() {
    TControl::ApplyColor();
    QScrollArea* area = ScrollArea();
    if (area == nullptr || !FContent)
        return;
    // The content paints its colour only with autoFillBackground on; the viewport gets the same
    // palette so that any part the content leaves uncovered matches.
    QPalette palette = FContent->palette();
    palette.setColor(QPalette::Window, ToQColor(Color()));
    FContent->setPalette(palette);
    FContent->setAutoFillBackground(true);
    area->viewport()->setPalette(palette);
    area->viewport()->setBackgroundRole(QPalette::Window);
}
