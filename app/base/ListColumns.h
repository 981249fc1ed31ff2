#pragma once
// Column helpers of the windows' lists.
class QAbstractItemView;
class QHeaderView;
class QModelIndex;

// Widens the cell's column, when it is shown and narrower, so that the cell's text shows whole (a number column
// given its largest number). A column that is wider stays as it is.
void FitColumnToCell(QAbstractItemView& view, QHeaderView& header, const QModelIndex& cell);

// The width a header's section needs to show its text whole (a row header given its number).
int SectionWidthToShow(QHeaderView& header, int section);
