/*
 * Keeps the links between image nodes, their owning list, their tile and their loading job
 * consistent from both ends.
 */
#include "PageView/Model/ThumbnailImageNode.h"

#include "PageView/Model/PageThumbnail.h"
#include "PageView/Model/ThumbnailLoader.h"
#include "Platform/Objects/Exceptions.h"

CThumbnailNodeList::~CThumbnailNodeList()
{
    // Deleting a node takes it out of this list, so GetFirst moves on and the loop ends.
    while (CThumbnailImageNode* node = GetFirst())
        delete node;
}

void CThumbnailNodeList::Append(CThumbnailImageNode* node)
{
    PY_ASSERT(node && !node->m_list);
    node->m_position = m_nodes.insert(m_nodes.end(), node);
    node->m_list = this;
}

void CThumbnailNodeList::Remove(CThumbnailImageNode* node)
{
    PY_ASSERT(node && node->m_list == this);
    // The position stored by Append removes the node without a search.
    m_nodes.erase(node->m_position);
    node->m_list = nullptr;
}

CThumbnailImageNode::CThumbnailImageNode(CPageThumbnail* tile, bool previewOnly)
    : PreviewOnly(previewOnly), m_tile(tile)
{
}

CThumbnailImageNode::~CThumbnailImageNode()
{
    LeaveList();
    if (m_tile)
        m_tile->DetachImageNode();
}

void CThumbnailImageNode::LeaveList()
{
    SetJob(nullptr);
    if (m_list)
        m_list->Remove(this);
}

void CThumbnailImageNode::SetJob(CThumbnailJob* job)
{
    // The old job is unlinked first, so it keeps no pointer to this node.
    if (m_job)
        m_job->Node = nullptr;
    m_job = job;
    if (job)
        job->Node = this;
}
