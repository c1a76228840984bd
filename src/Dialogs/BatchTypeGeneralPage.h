#pragma once

#include "Platform/Window/PropertySheet.h"

class CBatchType;
class CBatchTypes;

// The first page of the batch-type properties: the type's name, which no other type may have, and its
// description.
class CBatchTypeGeneralPage : public CPropertyPage
{
    Q_OBJECT
public:
    enum ControlId : int { NameId = 1028, DescriptionId = 1029 };

    CBatchTypeGeneralPage(CBatchType& type, const CBatchTypes& list, QWidget* parent = nullptr);

    void DoDataExchange(CDataExchange& exchange) override;

private:
    CBatchType& m_type;
    const CBatchTypes& m_list;
};
