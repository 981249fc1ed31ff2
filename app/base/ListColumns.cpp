// Column helpers of the windows' lists.
#include "app/base/ListColumns.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QHeaderView>
#include <QStyleOptionViewItem>

namespace {
// A view's item options are its own business; the size its delegate wants for a cell is ours.
struct TViewParts : QAbstractItemView {
  using QAbstractItemView::initViewItemOption;
};
struct THeaderParts : QHeaderView {
  using QHeaderView::sectionSizeFromContents;
};
}  // namespace

void FitColumnToCell(QAbstractItemView& view, QHeaderView& header, const QModelIndex& cell) {
  const int column = cell.column();
  if (!cell.isValid() || header.isSectionHidden(column)) return;
  QStyleOptionViewItem option;
  (view.*(&TViewParts::initViewItemOption))(&option);
  const int wanted = view.itemDelegateForIndex(cell)->sizeHint(option, cell).width();
  if (header.sectionSize(column) < wanted) header.resizeSection(column, wanted);
}

int SectionWidthToShow(QHeaderView& header, int section) {
  return (header.*(&THeaderParts::sectionSizeFromContents))(section).width();
}
