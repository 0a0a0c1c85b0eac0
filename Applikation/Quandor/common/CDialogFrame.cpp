/*
 * Helpers for the setup the program's small dialogs share: object name, caption and standard icon;
 * a size given in font-based dialog units; and an OK/Cancel button column.
 */
#include "CDialogFrame.h"

#include "CFontScale.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QVBoxLayout>

void CDialogFrame::Setup(QDialog& dialog, const QString& id, const QString& caption, QStyle::StandardPixmap icon)
{
    dialog.setObjectName(id);
    dialog.setWindowTitle(caption);
    dialog.setWindowIcon(QApplication::style()->standardIcon(icon));
}

void CDialogFrame::Resize(QDialog& dialog, int width, int height)
{
    // The scaled size grows to the layout's size hint in each direction on its own, so only a
    // dimension that is too small changes.
    dialog.resize(CFontScale(&dialog).DialogSize(width, height).expandedTo(dialog.sizeHint()));
}

QVBoxLayout* CDialogFrame::OkCancelColumn(QPushButton* ok, QPushButton* cancel, const QString& cancelText)
{
    // The object names "1" and "2" are the ids the header gives for OK and Cancel.
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    cancel->setObjectName(QStringLiteral("2"));
    cancel->setText(cancelText);
    auto* column = new QVBoxLayout;
    column->addWidget(ok);
    column->addWidget(cancel);
    // The stretch keeps both buttons at the top of the column.
    column->addStretch(1);
    return column;
}
