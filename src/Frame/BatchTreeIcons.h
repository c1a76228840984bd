#pragma once

#include <QPixmap>

// The batch tree's icon cells (BatchTreeIcon), 16 × 15 pixels, drawn in code; dimmed for cut items.
const QPixmap& GetBatchTreeIconCell(int cell, bool dimmed);

inline constexpr int BatchTreeIconWidth = 16;
inline constexpr int BatchTreeIconHeight = 15;
