// The maker's addresses and details, in one place. They point at a reserved example domain until a maker puts its
// real ones here; nothing else in the interface spells an address.
const site = 'https://calyvex.example';

export const productPageUrl = `${site}/`;
export const userGuideUrl = `${site}/guide`;
export const privacyPolicyUrl = `${site}/privacy`;

/** The brand name in the two parts that the About dialog draws in two colours. */
export const makerBrandName = Object.freeze({ first: 'Norvane', second: 'Soft' });
export const makerBrandText = `${makerBrandName.first}${makerBrandName.second}`;
export const makerTagline = 'Tools that keep your calendars in order';
export const supportEmail = 'support@calyvex.example';
export const blogUrl = `${site}/blog`;
export const supportPageUrl = `${site}/support`;
export const makerHomeUrl = `${site}/`;
export const copyrightNotice = '© 2026 NorvaneSoft';
export const legalNotice =
  'This software is protected by copyright law; unauthorised reproduction, distribution or use of it, in whole or in part, is prohibited.';

/** The product's full name, as the header shows it. */
export const productName = 'NorvaneSoft Calyvex';
export const productVersion = '1.1.0';
