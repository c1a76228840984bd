#pragma once

#include <QImage>

#include <list>

class CPageThumbnail;
class CThumbnailImageNode;
class CThumbnailJob;

// One of the thumbnail storage's lists of nodes. A node is in at most one list and leaves it when it is
// deleted.
class CThumbnailNodeList
{
public:
    CThumbnailNodeList() = default;
    CThumbnailNodeList(const CThumbnailNodeList&) = delete;
    CThumbnailNodeList& operator=(const CThumbnailNodeList&) = delete;
    // Deletes the nodes still in the list.
    ~CThumbnailNodeList();

    void Append(CThumbnailImageNode* node);
    void Remove(CThumbnailImageNode* node);
    CThumbnailImageNode* GetFirst() const { return m_nodes.empty() ? nullptr : m_nodes.front(); }
    int32_t GetCount() const { return int32_t(m_nodes.size()); }
    bool IsEmpty() const { return m_nodes.empty(); }
    // The nodes in order, as a copy that survives removing them.
    std::list<CThumbnailImageNode*> GetNodes() const { return m_nodes; }

private:
    std::list<CThumbnailImageNode*> m_nodes;
};

// The pictures the storage keeps for one tile: the tiny preview first, then the page scaled to the tile's
// image rectangle.
class CThumbnailImageNode
{
public:
    CThumbnailImageNode(CPageThumbnail* tile, bool previewOnly);
    CThumbnailImageNode(const CThumbnailImageNode&) = delete;
    CThumbnailImageNode& operator=(const CThumbnailImageNode&) = delete;
    // Leaves its list and tells the tile that it has no node any more.
    ~CThumbnailImageNode();

    CPageThumbnail* GetTile() const { return m_tile; }
    CThumbnailNodeList* GetList() const { return m_list; }
    // Leaves its list; a job running for it no longer reports to it.
    void LeaveList();
    // The job running for the node while it waits in a pending list; null when none runs.
    CThumbnailJob* GetJob() const { return m_job; }
    void SetJob(CThumbnailJob* job);
    // Bytes held by the two pictures.
    int64_t GetMemoryBytes() const { return Scaled.sizeInBytes() + Preview.sizeInBytes(); }

    QImage Scaled;
    QImage Preview;
    bool PreviewOnly;

private:
    friend class CThumbnailNodeList;
    CPageThumbnail* m_tile;
    CThumbnailNodeList* m_list = nullptr;
    CThumbnailJob* m_job = nullptr;
    std::list<CThumbnailImageNode*>::iterator m_position;
};
