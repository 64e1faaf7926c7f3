.pragma library
// Texts that belong to the operator rather than to the client. Replace them here when the
// operator's registration, hotline or site change; nothing else in the screens repeats them.

// Footer of the login screen: website registration numbers and the design credit.
var FOOTER = "Vantrel 网站备案号：待登记　|　增值电信业务经营许可证：待登记　|　界面设计：Vantrel 设计组"

// Customer-service hotline shown after "如有问题，请联系客服".
var HOTLINE = "400-000-0000"

// The platform's site address handed to the share calls (the controller shares the current
// broadcast's own link where it has one).
var SITE_URL = "https://www.vantrel.example"
