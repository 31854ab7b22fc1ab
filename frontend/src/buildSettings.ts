// Settings fixed when the front end is built. Each may be given to the build as an environment variable
// (VITE_SOKARA_…); the defaults are this installation's own.

/** The invitation link of the Zalo bot group, copied by the Zalo support menu (its QR image is embedded). */
export const ZALO_BOT_INVITE_URL: string = import.meta.env.VITE_SOKARA_ZALO_INVITE_URL || "https://zalo.me/sokara";

/** The support address printed in the guide's footer. */
export const SUPPORT_EMAIL: string = import.meta.env.VITE_SOKARA_SUPPORT_EMAIL || "hotro@sokara.vn";

/** The host of the tax authority's e-invoice portal, named in the password field of the settings page. */
export const EINVOICE_PORTAL_HOST = "hoadondientu.gdt.gov.vn";
