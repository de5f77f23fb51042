<?php
/*
 * Hosted settings.
 *
 * This deployment does not provide the hosted service. Where it runs, this file holds the
 * translation endpoint, its key and the upload limit in MB. The values below are deliberately
 * empty: no translation endpoint, no key, and no uploads, since the api/ directory accepts none.
 *
 * Kept simple on purpose: a script that include()s this file gets the settings array back;
 * a request for the file itself is answered with 501 and a short JSON error.
 */

declare(strict_types=1);

$settings = [
    'translate_endpoint' => '',
    'translate_key' => '',
    'max_upload_mb' => 0,
];

$requested = realpath((string)($_SERVER['SCRIPT_FILENAME'] ?? ''));
if ($requested === false || $requested === __FILE__) {
    http_response_code(501);
    header('Content-Type: application/json');
    echo '{"error":"Not available in this deployment","ok":false}';
    exit;
}

return $settings;
