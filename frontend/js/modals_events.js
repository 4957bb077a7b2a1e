"use strict";
// Dialogs and page-wide events. This is the last page script, so it also starts what needs
// every other script in place.

const nodeInfoButton = pageHook("node-info");
const nodeModal = pageHook("node-modal");
const nodeCloseButton = pageHook("node-close");
const nftInstructionsOpenButton = pageHook("nft-instructions-open");
const nftInstructionsModal = pageHook("nft-instructions-modal");
const nftInstructionsCloseButton = pageHook("nft-instructions-close");

populateBroadcastNodeList();
