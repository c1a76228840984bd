#pragma once

#include "Platform/Objects/UnicodeString.h"

#include <QDialog>

class CBatchTypes;
class QComboBox;

// Lets the operator pick one batch type by name, to change a batch's type. The unsorted type is offered
// only while the batch types are not locked. OK takes the chosen type's UID; Cancel keeps the one given.
class CSelectBatchTypeDlg : public QDialog
{
public:
    CSelectBatchTypeDlg(const CBatchTypes& batchTypes, bool batchTypesLocked, const CUnicodeString& uid,
                        QWidget* parent);

    const CUnicodeString& GetUID() const { return m_uid; }
    QComboBox* TypeList() const { return m_list; }

    void accept() override;

private:
    CUnicodeString m_uid;
    QComboBox* m_list;
};
