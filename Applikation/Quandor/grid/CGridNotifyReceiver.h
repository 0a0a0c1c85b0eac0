#pragma once

#include "GridRecords.h"

// The window that hosts a grid answers its requests and hears its
// notifications through this interface: the grid's owner when one is set,
// else the nearest parent widget that implements it. Every call is
// synchronous and carries a record of its own.
//
// The display exchange runs while the grid paints: answer at once, without
// opening windows or repainting, and check the data row against your data.
class CGridNotifyReceiver
{
public:
    virtual ~CGridNotifyReceiver() = default;

    // GRIDN_GETCELLTEXT and GRIDN_GETCELLCOLOR (info.hdr.code).
    virtual void OnGridDispInfo(GRID_DISPINFO& info) { (void)info; }
    // GRIDN_GETCOLUMNTEXTS. False (as by default) has the grid ask row by
    // row; an owner that reads its records directly saves each row the
    // exchange's work.
    virtual bool OnGridColumnTexts(GRID_COLUMNTEXTS& texts)
    {
        (void)texts;
        return false;
    }
    // GRIDN_CACHEHINT: the range the grid is about to ask for, or none.
    virtual void OnGridCacheHint(const GRID_CACHEHINT& hint) { (void)hint; }
    // A paste into several cells is one change: the owner may hold each
    // cell's write back and store them all at End, in one transaction, or
    // none of them when the paste did not end whole. False at Begin refuses
    // the paste; false at Step stops it (End follows, not whole).
    virtual bool OnGridEditBatch(GRID_EDITBATCH& batch)
    {
        (void)batch;
        return true;
    }
    // Every other notification; a negative result refuses where the code
    // allows it (GRIDN_BEGINEDIT, GRIDN_ENDEDIT).
    virtual qint64 OnGridNotify(GRID_NOTIFY& notify)
    {
        (void)notify;
        return 0;
    }
};
