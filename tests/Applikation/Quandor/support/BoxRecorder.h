#pragma once

#include "CUiMessage.h"
#include "ScopedSeam.h"

#include <QStringList>

// For one test: every message box is recorded by its text and answered OK.
class BoxRecorder
{
public:
    BoxRecorder()
        : m_presenter(CUiMessage::PresenterSeam(), [this](const CUiMessage::Request& request) {
            texts << request.text;
            return QMessageBox::Ok;
        })
    {
    }

    QStringList texts;

private:
    ScopedSeam<CUiMessage::Presenter> m_presenter;
};
