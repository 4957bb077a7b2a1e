"use strict";
// Network information of the dashboard, the sidebar status line and the node dialog.

// The node every node-backed command is sent to; empty text while the picker holds no node.
function activeBroadcastNode() {
  return broadcastNodeButton ? String(broadcastNodeButton.value ?? "") : "";
}
