-- Starts mervik-lsp for every buffer of file type mervik, unless
-- vim.g.mervik_lsp is set to 0 (for a configuration of your own, say
-- through nvim-lspconfig).  require('mervik').setup{ cmd = {...} } changes
-- the command.
if vim.g.loaded_mervik_lsp then
  return
end
vim.g.loaded_mervik_lsp = 1

vim.api.nvim_create_autocmd('FileType', {
  pattern = 'mervik',
  group = vim.api.nvim_create_augroup('mervik_lsp', { clear = true }),
  callback = function(args)
    if vim.g.mervik_lsp ~= 0 then
      require('mervik').attach(args.buf)
    end
  end,
})
