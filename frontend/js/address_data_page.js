"use strict";
// Address data view: storage keys and their fields stored by the active address.

const addressDataSelect = pageHook("address-data-select");
const addressDataRefreshButton = pageHook("address-data-refresh");
const addressDataSelection = pageHook("address-data-selection");
const addressDataGroups = pageHook("address-data-groups");
const addressDataState = pageHook("address-data-state");
