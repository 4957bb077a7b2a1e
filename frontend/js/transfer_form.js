"use strict";
// Transfer form and the top bar's payment URI entry.

const paymentUriEntryForm = pageHook("payment-uri-entry");
const topbarPaymentUriInput = pageHook("topbar-payment-uri");
