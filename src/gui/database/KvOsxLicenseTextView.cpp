/*
 * Defines the destructor; all behaviour comes from the base class.
 */
#include "KvOsxLicenseTextView.h"

KvOsxLicenseTextView::~KvOsxLicenseTextView() = default;
